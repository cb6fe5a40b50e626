#include "platform/win/private_security.h"

#include "platform/win/unique_handle.h"
#include "platform/win/win_text.h"

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kxra::platform::win {

namespace {

// The user this process runs as, as a SID string ("S-1-5-21-..."); "" when unknown.
std::wstring userSidText()
{
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(user->User.Sid, &text))
        return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

} // namespace

PrivateSecurity::PrivateSecurity(bool folder)
{
    const std::wstring sid = userSidText();
    if (sid.empty())
        return;
    // P: nothing inherited from the parent; one entry: full access for the user.
    const std::wstring sddl = std::wstring(L"D:P(A;") + (folder ? L"OICI" : L"") + L";FA;;;" + sid + L")";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr))
        m_descriptor = nullptr;
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

PrivateSecurity::~PrivateSecurity()
{
    if (m_descriptor != nullptr)
        ::LocalFree(m_descriptor);
}

SECURITY_ATTRIBUTES* PrivateSecurity::attributes()
{
    return m_descriptor != nullptr ? &m_attributes : nullptr;
}

PACL PrivateSecurity::acl() const
{
    if (m_descriptor == nullptr)
        return nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    if (!::GetSecurityDescriptorDacl(m_descriptor, &present, &acl, &defaulted) || !present)
        return nullptr;
    return acl;
}

int makeHandlePrivate(HANDLE handle, bool folder)
{
    PrivateSecurity security(folder);
    PACL acl = security.acl();
    if (acl == nullptr)
        return EACCES;
    // The handle the caller holds may lack the right to change the list: a second one has it.
    const UniqueHandle changer(::ReOpenFile(handle, READ_CONTROL | WRITE_DAC,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, folder ? FILE_FLAG_BACKUP_SEMANTICS : 0));
    if (!changer.valid())
        return lastErrno();
    const DWORD rc = ::SetSecurityInfo(changer.get(), SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    return rc == ERROR_SUCCESS ? 0 : errnoOfWindowsError(rc);
}

} // namespace kxra::platform::win
