// xcz_ext, the extension excised: the percentage file's name, the matrix
// file name without its extension, and ".pct".
#pragma once

#include <string>
#include <string_view>

#include "path_separators.h"

namespace rowshare {

// Cuts the extension off `path`: at the last "." that stands after the last
// directory separator (those of the system built for: "/", and on Windows
// also "\\" and the colon of a drive prefix) and after the last backslash,
// which counts on every system; a path without such a "." stays as it is.
void excise_extension(std::string& path, std::string_view separators = directory_separators);

// `matrix_file` without its extension, and ".pct": into `path`, whose room
// the run keeps from one file to the next, or as a new string.
void percentage_file_path(std::string_view matrix_file, std::string& path,
                          std::string_view separators = directory_separators);
std::string percentage_file_path(std::string_view matrix_file,
                                 std::string_view separators = directory_separators);

// `matrix_file` without its extension, and `extension` (".pct", ".csv"),
// into `path`.
inline void report_file_path(std::string_view matrix_file, std::string_view extension,
                             std::string& path,
                             std::string_view separators = directory_separators) {
    path.assign(matrix_file);
    excise_extension(path, separators);
    path += extension;
}

} // namespace rowshare
