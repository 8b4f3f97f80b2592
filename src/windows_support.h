// What the Windows files of the tool share, and nothing else includes: paths
// as the Windows calls take them, in wide characters, and which file an open
// handle is (defined in directory_windows.cpp), and the errno value for a
// Windows error code (windows_support.cpp).
#pragma once

#include <string>
#include <string_view>

namespace rowshare {

class Directory;
struct FileIdentity;

// The errno value whose words (failure_reason.h) fit the Windows error
// `code`, so that both builds write the same message for the same failure.
int errno_of_windows_error(unsigned long code);

// Which file the open `file` (a HANDLE) is; all 0 when that cannot be told.
FileIdentity identity_of(void* file);

// The final path of the open `file` (a HANDLE), from the root of its drive
// ("\\?\\C:\\..."); empty when the system cannot say.
std::wstring final_path_of(void* file);

// The whole path of the directory open as `directory` ("\\?\\" and its
// final path).
const std::wstring& whole_path_of(const Directory& directory);

// The whole path of the entry `name` of `directory`; the directory's own for
// ".".
std::wstring entry_path(const Directory& directory, std::string_view name);

} // namespace rowshare
