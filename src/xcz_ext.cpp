#include "xcz_ext.h"

namespace rowshare {

// An extension is a "." after the last of these. The backslash counts on every
// system, as matrix file names have always been written with it.
#ifdef _WIN32
constexpr const char* extension_boundaries = "/\\:"; // a drive prefix ends at ":"
#else
constexpr const char* extension_boundaries = "/\\";
#endif

void excise_extension(std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return;
    const std::size_t separator = path.find_last_of(extension_boundaries);
    if (separator == std::string::npos || separator < dot)
        path.erase(dot);
}

std::string percentage_file_path(std::string_view matrix_file) {
    std::string path(matrix_file);
    excise_extension(path);
    path += ".pct";
    return path;
}

} // namespace rowshare
