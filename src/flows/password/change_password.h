#pragma once

// Making a password the drive's password, and the rules a new one must satisfy: the
// verifier in page 1, the administrator's record in page 2 or 13, the drive's area
// password, the AutoLogin records, the history and the time the password was set.

#include "flows/key_math.h"
#include "flows/password_block.h"
#include "flows/password_flow.h"

namespace kxra::flows {

enum ChangePasswordResult : int {
    ChangeOk = 0,
    ChangePolicyPageUnreadable = 2,
    ChangePolicyOrKeyFailed = 3,
    ChangePasswordPagesUnreadable = 4, // page 1 or 3
    ChangeAdminPagesUnreadable = 5, // page 2 or 13, or the verifier computation
    ChangePage1NotSaved = 6,
    ChangeRecordFailed = 7,
    ChangeAdminPagesNotSaved = 8,
    ChangeRefusedByDrive = 9,
    ChangeRuleFailed = 11, // confirmation differs, new equals old, or a policy rule
    ChangeHintEqualsPassword = 12,
    // The drive took the new password in page 1 and could not be brought back to the
    // old one: the new password applies (facts.NewPassword is InForce).
    ChangeInForceUnfinished = 13,
    // The drive stopped answering while it took the new password (facts.NewPassword is
    // Unknown).
    ChangeOutcomeUnknown = 14,
};

// old, new and confirm are the password blocks (folded by the caller where the drive
// is not case-sensitive); hint up to 26 characters as typed. On success the new
// password is left in the program state's TypedPassword. When the drive refuses the
// area-password change, pages 1, 2 and 13 are written back as they were, so the old
// password keeps opening the drive. facts.NewPassword tells which password the drive
// takes afterwards, and every outcome past the write of page 1 is told as such.
[[nodiscard]] int ChangePassword(PasswordFlow& flow, const PasswordBlock& oldPassword,
    const PasswordBlock& newPassword, const PasswordBlock& confirm, const std::string& hint);

// 0 not used before (always on a drive without administrator key); -1 used before
// (after msg::PasswordUsedBefore); 2 a page unreadable; 3 the computation failed.
[[nodiscard]] int CheckPasswordHistory(PasswordFlow& flow, const PasswordBlock& password);

// Records the time the password was set and, after expiry, the old password in the
// history (not on a drive without administrator key).
void RecordPasswordSet(PasswordFlow& flow, const PasswordBlock& password);

// 1 done, 0 failed (after a message).
[[nodiscard]] int UpdateAutoLoginSlots(PasswordFlow& flow, const PasswordBlock& newPassword);

// The administrator's password record into page 13 when its byte 276 says so, else
// into page 2; the other place is zeroed.
void placeAdminRecord(drive::ConfigPage& p2, drive::ConfigPage& p13, const Number64& record);

// The change wording applies (first-use change, ChangeMode or an expired password).
bool changeWording(const PasswordFlow& flow, std::uint8_t firstUseState);

} // namespace kxra::flows
