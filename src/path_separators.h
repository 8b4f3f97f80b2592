// The bytes that separate directories in a path on the system the tool is
// built for.
#pragma once

#include <string_view>

namespace rowshare {

// Windows: both slashes, and the colon that ends a drive prefix such as "C:".
constexpr std::string_view windows_separators = "/\\:";
constexpr std::string_view posix_separators = "/";

#ifdef _WIN32
constexpr std::string_view directory_separators = windows_separators;
#else
constexpr std::string_view directory_separators = posix_separators;
#endif

// The directory part of `path`, up to and with its last separator; empty for
// a name in the current directory. The separators are the system's unless
// given.
inline std::string_view directory_part(std::string_view path,
                                       std::string_view separators = directory_separators) {
    const std::size_t separator = path.find_last_of(separators);
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

// What follows the directory part of `path`: the name of its entry in that
// directory; "." (the directory itself) when nothing follows.
inline std::string_view entry_name(std::string_view path,
                                   std::string_view separators = directory_separators) {
    const std::string_view name = path.substr(directory_part(path, separators).size());
    return name.empty() ? std::string_view(".") : name;
}

} // namespace rowshare
