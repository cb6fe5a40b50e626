#include "platform/win/process_tools.h"

#include "platform/win/unique_handle.h"

#include <vector>

namespace kxra::platform::win {

namespace {

struct CloseRequest {
    DWORD processId = 0;
    int posted = 0;
};

BOOL CALLBACK closeWindowOf(HWND window, LPARAM parameter)
{
    auto* request = reinterpret_cast<CloseRequest*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == request->processId && ::PostMessageW(window, WM_CLOSE, 0, 0))
        ++request->posted;
    return TRUE;
}

std::vector<unsigned char> userOf(HANDLE process)
{
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw))
        return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    const DWORD length = ::GetLengthSid(user->User.Sid);
    const auto* sid = static_cast<const unsigned char*>(user->User.Sid);
    return std::vector<unsigned char>(sid, sid + length);
}

} // namespace

bool askProcessToEnd(DWORD processId)
{
    if (processId == 0)
        return false;
    CloseRequest request { processId, 0 };
    ::EnumWindows(closeWindowOf, reinterpret_cast<LPARAM>(&request));
    if (request.posted > 0)
        return true;
    const UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    return process.valid() && ::TerminateProcess(process.get(), kEndedByForceExitCode);
}

bool runsAsThisUser(DWORD processId)
{
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.valid())
        return false;
    const std::vector<unsigned char> theirs = userOf(process.get());
    return !theirs.empty() && theirs == userOf(::GetCurrentProcess());
}

} // namespace kxra::platform::win
