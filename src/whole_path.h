// The whole form of a Windows path ("\\?\" before it), in which the system
// takes every name as it stands and knows no length limit. Written for any
// wide string so that it is tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace rowshare {

// The whole path of `full`, a full path (from the root of a drive, or of a
// share): one that is whole already ("\\?\", or a device's "\\.\") as it
// stands, a share's "\\server\share\..." as "\\?\UNC\server\share\...", any
// other with "\\?\" before it.
inline std::wstring whole_path(std::wstring_view full) {
    const std::wstring_view prefix = L"\\\\?\\";
    if (full.starts_with(prefix) || full.starts_with(L"\\\\.\\"))
        return std::wstring(full);
    if (full.starts_with(L"\\\\"))
        return std::wstring(prefix) + L"UNC\\" + std::wstring(full.substr(2));
    return std::wstring(prefix) + std::wstring(full);
}

} // namespace rowshare
