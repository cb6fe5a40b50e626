#pragma once

// Files and folders the tool creates are its user's alone (mode 0600 / 0700 on Linux): a
// protected access list that grants the user, and nobody else, full access.

#include <windows.h>

#include <memory>

namespace kxra::platform::win {

class PrivateSecurity {
public:
    // folder: the entry also passes to what is created inside.
    explicit PrivateSecurity(bool folder);
    ~PrivateSecurity();
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    // For CreateFile and CreateDirectory; nullptr when the list could not be built (the
    // system's default, inherited from the parent folder, applies then).
    SECURITY_ATTRIBUTES* attributes();
    // The access list itself, or nullptr.
    PACL acl() const;

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes {};
};

// Replaces the access list of an open file or folder with the private one: 0 or an errno.
[[nodiscard]] int makeHandlePrivate(HANDLE handle, bool folder);

} // namespace kxra::platform::win
