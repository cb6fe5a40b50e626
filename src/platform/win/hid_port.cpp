#include "platform/win/hid_port.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <windows.h>

// The HID class headers lack their own C linkage guard; hidsdi.h brings hidusage.h and
// hidpi.h in the order they need.
extern "C" {
#include <hidsdi.h>
}

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kxra::platform::win {

namespace {

constexpr std::size_t kReportSize = 63;
constexpr unsigned kWriteTimeoutMs = 5000;

int unplugged(DWORD code)
{
    return code == ERROR_DEVICE_NOT_CONNECTED || code == ERROR_BAD_COMMAND || code == ERROR_GEN_FAILURE
            || code == ERROR_FILE_NOT_FOUND || code == ERROR_INVALID_HANDLE
        ? -ENODEV
        : -errnoOfWindowsError(code);
}

class WinHidPort : public HidPort {
public:
    WinHidPort(UniqueHandle device, std::size_t inputLength, std::size_t outputLength)
        : m_device(std::move(device))
        , m_inputLength(inputLength)
        , m_outputLength(outputLength)
        , m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }

    int write(std::span<const std::uint8_t> report) override
    {
        std::vector<std::uint8_t> buffer(m_outputLength, 0);
        std::copy_n(report.begin(), std::min(report.size(), buffer.size()), buffer.begin());
        DWORD written = 0;
        const int rc
            = transfer(false, buffer.data(), static_cast<DWORD>(buffer.size()), kWriteTimeoutMs, written);
        if (rc != 1)
            return rc == 0 ? -ETIMEDOUT : rc;
        return static_cast<int>(std::min<std::size_t>(report.size(), written));
    }

    int read(std::span<std::uint8_t> report, unsigned timeoutMs) override
    {
        std::vector<std::uint8_t> buffer(m_inputLength, 0);
        DWORD got = 0;
        const int rc = transfer(true, buffer.data(), static_cast<DWORD>(buffer.size()), timeoutMs, got);
        if (rc != 1)
            return rc;
        const std::size_t n = std::min<std::size_t>({ got, report.size(), kReportSize });
        std::copy_n(buffer.begin(), n, report.begin());
        return static_cast<int>(n);
    }

    int flushInput() override { return ::HidD_FlushQueue(m_device.get()) ? 0 : unplugged(::GetLastError()); }

private:
    // 1 done, 0 time-out (the call cancelled), -errno.
    int transfer(bool reading, std::uint8_t* data, DWORD size, unsigned timeoutMs, DWORD& moved)
    {
        if (!m_done.valid())
            return -ENOMEM;
        ::ResetEvent(m_done.get());
        OVERLAPPED overlapped {};
        overlapped.hEvent = m_done.get();
        const BOOL started = reading ? ::ReadFile(m_device.get(), data, size, nullptr, &overlapped)
                                     : ::WriteFile(m_device.get(), data, size, nullptr, &overlapped);
        if (!started && ::GetLastError() != ERROR_IO_PENDING)
            return unplugged(::GetLastError());
        if (::WaitForSingleObject(m_done.get(), timeoutMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(m_device.get(), &overlapped);
            // The call ends now, cancelled or done at the last moment.
            if (!::GetOverlappedResult(m_device.get(), &overlapped, &moved, TRUE))
                return ::GetLastError() == ERROR_OPERATION_ABORTED ? 0 : unplugged(::GetLastError());
            return 1;
        }
        if (!::GetOverlappedResult(m_device.get(), &overlapped, &moved, FALSE))
            return unplugged(::GetLastError());
        return 1;
    }

    UniqueHandle m_device;
    std::size_t m_inputLength;
    std::size_t m_outputLength;
    UniqueHandle m_done;
};

} // namespace

std::unique_ptr<HidPort> openHidPort(const std::string& interfacePath, int* error)
{
    UniqueHandle device(::CreateFileW(widen(interfacePath).c_str(), GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
    if (!device.valid()) {
        if (error)
            *error = -lastErrno();
        return nullptr;
    }
    std::size_t input = kReportSize, output = kReportSize;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (::HidD_GetPreparsedData(device.get(), &preparsed)) {
        HIDP_CAPS caps {};
        if (::HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
            if (caps.InputReportByteLength > 0)
                input = caps.InputReportByteLength;
            if (caps.OutputReportByteLength > 0)
                output = caps.OutputReportByteLength;
        }
        ::HidD_FreePreparsedData(preparsed);
    }
    return std::make_unique<WinHidPort>(std::move(device), input, output);
}

} // namespace kxra::platform::win
