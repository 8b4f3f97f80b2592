// The stages of one matrix file: opened, read, checked, written; and what the
// run keeps for them from one file to the next.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "command_line.h"
#include "dos_text_input.h"
#include "dos_text_output.h"
#include "explanation.h"
#include "matrix_reader.h"
#include "matrix_table.h"
#include "outcome.h"
#include "refusal.h"
#include "totals_check.h"

namespace rowshare {

// What the run keeps from one file to the next: the matrix table, what the
// reading keeps for --explain, the totals, the refusal, the I/O buffers and
// the percentage file's name, reserved once.
struct RunStorage {
    explicit RunStorage(std::size_t input_block_size) : input(input_block_size) {}

    MatrixTable table;
    MatrixPlaces places;
    MatrixReader reader{table, places};
    ComputedTotals totals;
    Refusal refusal;
    DosTextInput input;
    DosTextOutput output;
    std::string percentage_path;
};

// One matrix file: opened, read, checked (where --check stops, having read
// it to its end as a conversion would), written. Where it is refused,
// storage.refusal says why, for the caller to write.
Outcome convert_file(const char* file_name, const Options& options, RunStorage& storage,
                     std::ostream& err, std::ostream& out);

} // namespace rowshare
