// The command line and the loop over the matrix files.
#pragma once

#include <cstddef>
#include <ostream>

#include "dos_text_input.h"
#include "exit_status.h"
#include "version.h"

namespace rowshare {

constexpr int min_places = 0;
constexpr int max_places = 8;

// The version banner and usage text.
void print_info(std::ostream& err);
// The notice written after every failed matrix file.
void print_will_try(std::ostream& err);

// Runs the tool on `argv` (program name first): messages go to `err`, the
// replacement warning to `out`; matrix files are read `input_block_size` bytes
// at a time. Returns the exit status (exit_status.h); a message that could not
// be written turns 0 into 1.
int run(int argc, const char* const* argv, std::ostream& err, std::ostream& out,
        std::size_t input_block_size = DosTextInput::default_block_size);

// The whole program, as main runs it: the process prepared, then run() on the
// standard streams; an exception nothing handled ends it with
// exit_status::internal_error.
int run_program(int argc, const char* const* argv,
                std::size_t input_block_size = DosTextInput::default_block_size);

} // namespace rowshare
