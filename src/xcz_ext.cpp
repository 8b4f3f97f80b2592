#include "xcz_ext.h"

namespace rowshare {

void excise_extension(std::string& path, std::string_view separators) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return;
    // An extension is a "." after the last directory separator. The backslash
    // counts on every system, as matrix file names have always been written
    // with it.
    const std::size_t separator = last_of(path, separators);
    const std::size_t backslash = path.find_last_of('\\');
    const bool after_separator = separator == std::string::npos || separator < dot;
    const bool after_backslash = backslash == std::string::npos || backslash < dot;
    if (after_separator && after_backslash)
        path.erase(dot);
}

void percentage_file_path(std::string_view matrix_file, std::string& path,
                          std::string_view separators) {
    report_file_path(matrix_file, ".pct", path, separators);
}

std::string percentage_file_path(std::string_view matrix_file, std::string_view separators) {
    std::string path;
    percentage_file_path(matrix_file, path, separators);
    return path;
}

} // namespace rowshare
