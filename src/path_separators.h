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
// The separator the tool puts between a directory and a name.
constexpr char preferred_separator = '\\';
// Windows drops the trailing dots and blanks of a name (DATA. and "DATA "
// name DATA).
constexpr bool names_drop_trailing_dots = true;
#else
constexpr std::string_view directory_separators = posix_separators;
constexpr char preferred_separator = '/';
constexpr bool names_drop_trailing_dots = false;
#endif

// Where the last byte of `text` that is one of the few bytes of `set` stands;
// npos where none is. As find_last_of, without a search of `set` for each
// byte.
constexpr std::size_t last_of(std::string_view text, std::string_view set) {
    for (std::size_t at = text.size(); at-- > 0;)
        for (const char separator : set)
            if (text[at] == separator)
                return at;
    return std::string_view::npos;
}

// The directory part of `path`, up to and with its last separator; empty for
// a name in the current directory. The separators are the system's unless
// given.
inline std::string_view directory_part(std::string_view path,
                                       std::string_view separators = directory_separators) {
    const std::size_t separator = last_of(path, separators);
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

// What follows the directory part of `path`: the name of its entry in that
// directory; "." (the directory itself) when nothing follows.
inline std::string_view entry_name(std::string_view path,
                                   std::string_view separators = directory_separators) {
    const std::string_view name = path.substr(directory_part(path, separators).size());
    return name.empty() ? std::string_view(".") : name;
}

// `name` without its trailing dots and blanks, as Windows takes it; a name of
// nothing else, such as "..", stays as it is.
inline std::string_view without_trailing_dots(std::string_view name) {
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string_view::npos ? name : name.substr(0, last + 1);
}

// `path` as the system takes it: on Windows, its last name without trailing
// dots and blanks; elsewhere as it stands. Either is the start of `path`.
inline std::string_view as_the_system_takes(std::string_view path,
                                            bool drop_trailing_dots = names_drop_trailing_dots,
                                            std::string_view separators = directory_separators) {
    if (!drop_trailing_dots)
        return path;
    const std::string_view directory = directory_part(path, separators);
    return path.substr(0, directory.size() +
                              without_trailing_dots(path.substr(directory.size())).size());
}

} // namespace rowshare
