// Arbitrary page bytes through every view's getters and through the operation log
// ring: nothing may read or write outside a page, whatever the bytes say.

#include "drive/hap_pages.h"
#include "drive/operation_log_ring.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kxra::drive;

namespace {

volatile std::uint64_t g_sink;

template <typename T> void use(const T& value)
{
    if constexpr (requires { value.size(); }) {
        g_sink = g_sink + value.size();
        if constexpr (requires { value[0]; }) {
            if (value.size() != 0) {
                g_sink = g_sink + static_cast<std::uint64_t>(value[value.size() - 1]);
            }
        }
    } else {
        g_sink = g_sink + static_cast<std::uint64_t>(value);
    }
}

void readSlot(const AutoLoginSlot& slot)
{
    use(slot.inUse());
    use(slot.publicExponent());
    use(slot.modulus());
    use(slot.encryptedPassword());
    use(slot.pcName());
    use(slot.registrationTime());
    use(slot.registryEntry());
    use(slot.userName());
}

void readAll(ConfigPage& page)
{
    HAP1 hap1(page);
    use(hap1.publicExponent()), use(hap1.modulus()), use(hap1.passwordKey()), use(hap1.hasPassword());
    use(hap1.verifier()), use(hap1.firstUseState()), use(hap1.hint());

    HAP2 hap2(page);
    use(hap2.adminExponent()), use(hap2.adminModulus()), use(hap2.identity()), use(hap2.hasAdminKey());
    use(hap2.passwordRecord()), use(hap2.idName());

    HAP3 hap3(page);
    use(hap3.failureLimit()), use(hap3.failureCount()), use(hap3.isLocked()), use(hap3.pinBase());
    use(hap3.managementProtectMirror()), use(hap3.pendingUserIdCode()), use(hap3.pinFailureCount());
    use(hap3.userFormatDisabled()), use(hap3.passwordChangeForbidden()), use(hap3.antivirusOffChoice());
    use(hap3.antivirusChoiceLocked()), use(hap3.forbiddenOsMask()), use(hap3.recoveryFileAllowed());
    use(hap3.suppressUserDriveWindow()), use(hap3.autoStartProgram()), use(hap3.historySlotRaw());
    use(hap3.historySlot()), use(hap3.passwordValidityDays()), use(hap3.usageExpiry());
    use(hap3.lastPasswordChange()), use(hap3.usageExpired()), use(hap3.formatAtFailureLimit());
    use(hap3.wipeAtUsageExpiry()), use(hap3.autoLoginAllowed()), use(hap3.fileConditionAnyOne());
    use(hap3.keptBytes().block24), use(hap3.keptBytes().block99);

    HAP4 hap4(page);
    use(hap4.minLengthRaw()), use(hap4.minLength()), use(hap4.caseSensitive()), use(hap4.minDigits());
    use(hap4.minSymbols()), use(hap4.minLetters());

    HAP5 hap5(page);
    use(hap5.initialPasswordKey()), use(hap5.initialVerifier()), use(hap5.initialFirstUseState());
    use(hap5.initialPasswordRecord()), use(hap5.hintHidden()), use(hap5.initialHint());

    HAP6 hap6(page);
    HAP15 hap15(page);
    for (std::size_t slot = 0; slot < 3; ++slot) {
        use(hap6.path(slot)), use(hap15.path(slot));
    }

    HAP7 hap7(page);
    use(hap7.formatByte()), use(hap7.recordCount()), use(hap7.writtenCount());
    use(hap7.newest().page), use(hap7.oldest().index);
    for (std::size_t i = 0; i < kLogRecordsPerPage + 2; ++i) {
        const LogRecord r = hap7.record(i);
        use(r.inUse), use(r.eventCode), use(r.time), use(r.text);
    }

    HAP12 hap12(page);
    readSlot(hap12.firstSlot());
    readSlot(hap12.secondSlot());
    HAP13 hap13(page);
    readSlot(hap13.thirdSlot());
    use(hap13.minToolVersion()), use(hap13.acceptsToolVersion(180)), use(hap13.autoLoginIdName());
    use(hap13.autoLoginIdNameChosen()), use(hap13.passwordRecordInPage13()), use(hap13.passwordRecord());
    use(hap13.fileConditionsEnabled()), use(hap13.usageExpiryEnabled());

    HAP14 hap14(page);
    for (std::size_t slot = 0; slot < 6; ++slot) {
        use(hap14.record(slot));
    }
    use(hap14.contains(hap2.passwordRecord()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first page's worth of bytes goes through every view; the five log pages are
    // filled from the input (cycled) and then take a run of appends.
    ConfigPage page {};
    std::memcpy(page.data(), data, std::min(size, page.size()));
    readAll(page);

    LogPages pages {};
    if (size != 0) {
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (std::size_t i = 0; i < kConfigPageSize; ++i) {
                pages[p][i] = data[(p * kConfigPageSize + i) % size];
            }
        }
    }
    const LogPages before = pages;
    const std::size_t appends = size == 0 ? 1 : 1 + data[size - 1] % 4;
    for (std::size_t n = 0; n < appends; ++n) {
        const LogAppendResult result
            = appendLogRecord(pages, static_cast<std::uint8_t>(n), 1000 + n, LogText {}, "FUZZ");
        if (result == LogAppendResult::Disabled && pages != before) {
            __builtin_trap(); // a disabled log writes nothing
        }
        const LogHeader h = HAP7(pages[0]).header();
        if (result == LogAppendResult::Written
            && (!isValidLogPosition(h.newest) || !isValidLogPosition(h.oldest) || h.count > kLogCapacity)) {
            __builtin_trap(); // an append always leaves a sound header
        }
    }
    use(logRecordsOldestFirst(pages).size());
    return 0;
}
