#include "xcz_ext.h"

namespace rowshare {

void excise_extension(std::string& path) {
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return;
    const std::size_t separator = path.find_last_of("/\\");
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
