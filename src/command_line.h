// The command line: its options, scanned from the front as POSIX getopt
// scans them.
#pragma once

#include <ostream>
#include <string_view>

#include "outcome.h"

namespace rowshare {

struct Options {
    int places = 1;
    int first_file = 1;
    bool explain = false; // detail lines after each failure
    bool check = false;   // read and check only
    bool csv = false;     // a CSV report (NAME.csv) in place of the percentage file
    // Where every report is written, as given: null for beside its matrix file.
    const char* output_directory = nullptr;
};

// Scans the options of `argv` into `options`, up to the first matrix file.
// Ends the run where the command line is refused (the message and the usage
// text on `err`), with -I, and with --help or --version (their text on `out`).
Outcome scan_options(int argc, const char* const* argv, Options& options, std::ostream& err,
                     std::ostream& out);

// Writes `message`, then the usage text, to `err`: the run ends with the
// status of a refused command line.
Outcome refuse_command_line(std::ostream& err, std::string_view message);

} // namespace rowshare
