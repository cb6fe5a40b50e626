#include "drive/secured_commands.h"

#include <algorithm>
#include <array>

#include "drive/aes_context.h"
#include "drive/secure_session.h"
#include "platform/secure_memory.h"

namespace kxra::drive {

using platform::WipedArray;

namespace {

constexpr std::size_t kBlock = 16;
using SessionKey = WipedArray<kBlock>;

bool usableDevice(const app::DeviceRef& device)
{
    return device.knownRoute() && device.DevPath[0] != 0;
}

// The cipher of one secured command: AES-128, ECB, zero chain block, the session key.
class CommandCipher {
public:
    explicit CommandCipher(const SessionKey& key)
        : m_aes(std::span<const std::uint8_t>(key.data(), kBlock), AesModeEcb)
    {
    }

    bool schedule() { return m_aes.MakeKey() == 0; }
    bool seal(const std::uint8_t* plain, std::uint8_t* sealed)
    {
        return m_aes.Encrypt(kBlock, plain, sealed) == 0;
    }

private:
    AesContext m_aes;
};

// A failed command still ends the session, so that its key does not outlive the call on
// the drive; the command's own failure is what the caller hears.
void closeQuietly(DriveContext& context, const app::DeviceRef& device)
{
    (void)CloseSecureSession(context, device);
}

} // namespace

int SecuredOpenPrivateArea(DriveContext& context, const app::DeviceRef& device, std::uint8_t area,
    std::span<const std::uint8_t> password16)
{
    if (!usableDevice(device) || password16.size() != kBlock)
        return SecuredBadArgument;
    SessionKey key;
    if (OpenSecureSession(context, device, kPurposeArea, area, key.bytes()) != SessionOk)
        return SecuredSessionFailed;
    std::array<std::uint8_t, kBlock> sealed {};
    {
        CommandCipher cipher(key);
        key.clear();
        if (!cipher.schedule() || !cipher.seal(password16.data(), sealed.data())) {
            closeQuietly(context, device);
            return SecuredAesFailed;
        }
    }
    if (context.commands.NTU_Open(device, area, sealed) != 0) {
        closeQuietly(context, device);
        return SecuredCommandFailed;
    }
    return CloseSecureSession(context, device) == SessionOk ? SecuredOk : SecuredCloseFailed;
}

int SecuredChangeAreaPassword(DriveContext& context, const app::DeviceRef& device, std::uint8_t area,
    std::span<const std::uint8_t> oldThenNew32)
{
    if (!usableDevice(device) || oldThenNew32.size() != 2 * kBlock)
        return SecuredBadArgument;
    SessionKey key;
    if (OpenSecureSession(context, device, kPurposeArea, area, key.bytes()) != SessionOk)
        return SecuredSessionFailed;
    std::array<std::uint8_t, 2 * kBlock> sealed {};
    {
        CommandCipher cipher(key);
        key.clear();
        if (!cipher.schedule() || !cipher.seal(oldThenNew32.data(), sealed.data())) {
            closeQuietly(context, device);
            return SecuredAesFailed;
        }
        // Each password is a block of its own, under a freshly scheduled key.
        if (!cipher.schedule() || !cipher.seal(oldThenNew32.data() + kBlock, sealed.data() + kBlock)) {
            closeQuietly(context, device);
            return SecuredCloseFailed;
        }
    }
    if (context.commands.CmdChangeAreaPassword(device, area, sealed) != 0) {
        closeQuietly(context, device);
        return SecuredCommandFailed;
    }
    return CloseSecureSession(context, device) == SessionOk ? SecuredOk : SecuredCloseFailed;
}

int SecuredOpenArea(DriveContext& context, const app::DeviceRef& device, std::uint8_t area,
    std::span<const std::uint8_t> request20)
{
    constexpr std::size_t kClearWord = 4;
    if (!usableDevice(device) || request20.size() != kClearWord + kBlock)
        return SecuredBadArgument;
    SessionKey key;
    if (OpenSecureSession(context, device, kPurposeArea, area, key.bytes()) != SessionOk)
        return SecuredSessionFailed;
    // Bytes 0..3 travel as they are (the area's word), the password block encrypted.
    std::array<std::uint8_t, kClearWord + kBlock> payload {};
    std::copy_n(request20.begin(), kClearWord, payload.begin());
    {
        CommandCipher cipher(key);
        key.clear();
        if (!cipher.schedule() || !cipher.seal(request20.data() + kClearWord, payload.data() + kClearWord)) {
            closeQuietly(context, device);
            return SecuredAesFailed;
        }
    }
    const int sent = context.commands.CmdOpenArea(device, area, payload);
    context.clock.sleepMs(100);
    const int closed = CloseSecureSession(context, device);
    context.clock.sleepMs(100);
    if (sent != 0)
        return SecuredCommandFailed;
    return closed == SessionOk ? SecuredOk : SecuredCloseFailed;
}

int SecuredPageCodeReset(
    DriveContext& context, const app::DeviceRef& device, unsigned firstPage, unsigned pageCount)
{
    if (!usableDevice(device) || pageCount == 0 || firstPage > 0xFFFF || pageCount > 0x10000 - firstPage)
        return SecuredBadArgument;
    for (unsigned page = firstPage; page < firstPage + pageCount; ++page) {
        // One session per page; the drive takes the block twice (set, then confirm) and
        // the session is left to the next start.
        SessionKey key;
        if (OpenSecureSession(context, device, kPurposePageReset, kPurposePageResetValue, key.bytes())
            != SessionOk)
            return SecuredSessionFailed;
        WipedArray<kBlock> plain;
        std::copy(context.pageAccess.begin(), context.pageAccess.end(), plain.data());
        std::array<std::uint8_t, kBlock> sealed {};
        {
            CommandCipher cipher(key);
            key.clear();
            if (!cipher.schedule() || !cipher.seal(plain.data(), sealed.data()))
                return SecuredAesFailed;
        }
        if (context.commands.CmdPageCodeSet(device, page, sealed) != 0)
            return SecuredCommandFailed;
        if (context.commands.CmdPageCodeConfirm(device, page, sealed) != 0)
            return SecuredCloseFailed;
    }
    return SecuredOk;
}

} // namespace kxra::drive
