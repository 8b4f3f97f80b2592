// The percentage file's name: the matrix file name without its extension, and
// ".pct".
#pragma once

#include <string>
#include <string_view>

namespace rowshare {

// Cuts the extension off `path`: at the last "." that stands after the last
// directory separator ("/", and on Windows also the colon of a drive prefix)
// and after the last backslash, which counts on every system; a path without
// such a "." stays as it is.
void excise_extension(std::string& path);

std::string percentage_file_path(std::string_view matrix_file);

} // namespace rowshare
