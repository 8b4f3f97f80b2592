// Whether a file is the running user's own, on Windows: its security
// descriptor's owner.
#include "file_attributes.h"

#include <aclapi.h>
#include <vector>
#include <windows.h>

namespace rowshare {

namespace {

// The user the process runs as, as a security identifier.
std::vector<unsigned char> process_user() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool known =
        size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    return known ? user : std::vector<unsigned char>();
}

} // namespace

bool owned_by_process_user(const std::wstring& path) {
    static const std::vector<unsigned char> user = process_user();
    if (user.empty())
        return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const auto* token_user = reinterpret_cast<const TOKEN_USER*>(user.data());
    const bool own = owner != nullptr && ::EqualSid(owner, token_user->User.Sid);
    ::LocalFree(descriptor);
    return own;
}

} // namespace rowshare
