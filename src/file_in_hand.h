// The matrix file in hand: its name as given and as the messages show it,
// the directory it is looked up in (held from its opening on), the matrix
// read from it and the entry its report replaces. Its report's commit may
// take it to another thread (commits_in_flight.h), the directory with it.
#pragma once

#include <optional>
#include <string_view>

#include "directory.h"
#include "matrix_reader.h"
#include "replacement_file.h"

namespace rowshare {

struct FileInHand {
    const char* given_name = nullptr;
    std::string_view shown_name;
    Directory directory;
    const Matrix* matrix = nullptr;
    std::optional<ReplacementFile> report;

    // Ready for the next file: nothing held.
    void clear() {
        report.reset();
        directory.close();
        matrix = nullptr;
        shown_name = {};
        given_name = nullptr;
    }
};

} // namespace rowshare
