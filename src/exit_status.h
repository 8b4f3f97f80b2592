// The exit statuses of a run, as the shell sees them: what run() returns, and
// all that the tool ends with.
#pragma once

namespace rowshare::exit_status {

// Every named matrix file was converted (or checked), or none was named; or
// --help or --version wrote its text.
constexpr int converted = 0;
// A matrix file was refused, or a message could not be written.
constexpr int some_failed = 1;
// The command line was refused, or -I asked for the usage text.
constexpr int bad_command_line = 255;
// Memory ran out: for the percentage table's index of rows, or anywhere but
// for a row of the table.
constexpr int out_of_memory = 155;
// Memory ran out for a row of the percentage table.
constexpr int out_of_memory_for_row = 154;
// An exception nothing else handled: a fault of the tool itself (EX_SOFTWARE).
constexpr int internal_error = 70;

} // namespace rowshare::exit_status
