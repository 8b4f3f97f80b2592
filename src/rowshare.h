// The command line and the loop over the matrix files.
#pragma once

#include <cstddef>
#include <ostream>

#include "dos_text_input.h"

namespace rowshare {

constexpr const char* version = "1.3";
constexpr int min_places = 0;
constexpr int max_places = 8;

// Exit statuses of a run.
constexpr int status_all_converted = 0;
constexpr int status_some_failed = 1;
constexpr int status_bad_command_line = -1;
// Memory ran out other than for the percentage table (read as 155, as when it
// runs out for the table's index).
constexpr int status_out_of_memory = -101;
// An exception nothing else handled: a fault of the tool itself (EX_SOFTWARE).
constexpr int status_internal_error = 70;

// The version banner and usage text.
void print_info(std::ostream& err);
// The text of --help: every option and the exit statuses.
void print_help(std::ostream& out);
// The notice written after every failed matrix file.
void print_will_try(std::ostream& err);

// Runs the tool on `argv` (program name first): messages go to `err`, the
// replacement warning to `out`; matrix files are read `input_block_size` bytes
// at a time. Returns the exit status; a message that could not be written
// turns 0 into 1.
int run(int argc, const char* const* argv, std::ostream& err, std::ostream& out,
        std::size_t input_block_size = DosTextInput::default_block_size);

} // namespace rowshare
