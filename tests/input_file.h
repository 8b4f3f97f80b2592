// A matrix file's input opened by its path, for the tests, the fuzz targets
// and the micro-benchmarks: the tool itself opens a file only through the
// directory it holds (directory.h).
#pragma once

#include <string>

#include "descriptor.h"
#include "directory.h"
#include "dos_text_input.h"

namespace test {

// Opens `path` into `input`, from its start; false when it cannot be opened
// or is a directory.
inline bool open_input_file(rowshare::DosTextInput& input, const std::string& path) {
    rowshare::Directory directory;
    const int descriptor = directory.open_file(path);
    if (descriptor < 0)
        return false;
    input.open(rowshare::Descriptor(descriptor), directory.opened_regular_file(),
               directory.opened_size());
    return true;
}

} // namespace test
