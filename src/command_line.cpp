/*
 * Turns the argument list into Options, or into an Outcome that ends the run. The scan walks from
 * the front, each option moving the position past itself and its value, until a matrix file, "--"
 * or the end of the list stops it. Requests for help or the version are answered on the output
 * stream at once, and refusals go through one function that writes the message and usage text to
 * the error stream. Because arguments are taken in order, the first one that ends the run decides
 * how it ends: "-p 9 --help" is refused and shows no help.
 */
#include "command_line.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "exit_status.h"
#include "message.h"
#include "rowshare.h"
#include "white_space.h"

namespace rowshare {

namespace {

// The text of --help: every option and the exit statuses.
void print_help(std::ostream& out) {
    write_message(out,
                  {"Usage: rowshare [OPTION]... MATRIX_FILE...\n"
                   "Check the totals of each matrix file written by vexlo or quorra, and write\n"
                   "beside it a percentage file, its name with the extension replaced by .pct,\n"
                   "in which every count is a percentage of its row total.\n"
                   "\n"
                   "  -p N       N digits after the decimal point, 0 to 8 (default 1)\n"
                   "  -I         write the version and the short usage text to standard error\n"
                   "               and stop, with status 255\n"
                   "  --check    read and check the matrix files, and write no percentage file\n"
                   "  --explain  after each error, say where in the file it is and why\n"
                   "  --csv      write each report as a CSV file, NAME.csv, in place of NAME.pct:\n"
                   "               a header, a record per row, then TOTAL; for R, pandas or a\n"
                   "               spreadsheet\n"
                   "  --output-directory DIR, --output-directory=DIR\n"
                   "             write every report into DIR, under its matrix file's name with\n"
                   "               the extension replaced, in place of beside the matrix file\n"
                   "  --help     show this help and stop\n"
                   "  --version  show the version and stop\n"
                   "  --         every argument after it is a matrix file\n"
                   "\n"
                   "Options stand before the first matrix file; every argument from there on is\n"
                   "a matrix file. Progress and error messages go to standard error; the only\n"
                   "message on standard output is the warning that an existing percentage file\n"
                   "will be replaced.\n"
                   "\n"
                   "Exit status: 0 when every matrix file was converted or checked, 1 when any\n"
                   "failed or a message could not be written, 255 for a bad command line or an\n"
                   "output directory that cannot be used, 155 or 154 when memory ran out, 70 for\n"
                   "an internal error.\n"
                   "\n"
                   "Full documentation: man rowshare\n"});
}

// As atoi, but a value beyond the range of an int saturates instead of wrapping.
int to_int_saturating(const char* text) {
    // White space and one sign may precede the digits, and reading stops at the first other
    // character: "3x" gives 3, and text without digits gives 0.
    while (is_white_space(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::int64_t magnitude = 0;
    // The cap of INT_MAX + 1 is the magnitude of INT_MIN, so a long run of digits cannot overflow
    // the 64-bit value. "99999999999" stops at 2147483648, which the clamp below lowers to
    // 2147483647; with a minus sign it becomes INT_MIN exactly.
    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude =
            std::min<std::int64_t>(magnitude * 10 + (*text - '0'), std::int64_t{INT_MAX} + 1);
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// --help and --version: their text on the standard output, and the run ends
// with 0, or with 1 when the text could not be written.
Outcome answer_request(std::ostream& out, std::string_view request) {
    if (request == "--help")
        print_help(out);
    else
        write_message(out, {"rowshare ", version, "\n"});
    // The stream's state is read only after the text is written, since that is where a failed
    // write shows.
    return Outcome::end_of_run(out ? exit_status::converted : exit_status::some_failed);
}

constexpr std::string_view output_directory_option = "--output-directory";

// --output-directory DIR or --output-directory=DIR at `position`: the
// arguments it takes (1 or 2), its directory set; 0 where the argument is
// another; -1 where its directory is missing. DIR is the next argument
// whatever it holds, as for -p.
int scan_output_directory(int argc, const char* const* argv, int position, Options& options) {
    const std::string_view argument = argv[position];
    if (!argument.starts_with(output_directory_option))
        return 0;
    const std::string_view rest = argument.substr(output_directory_option.size());
    if (rest.starts_with('=')) {
        // Skips the 18 characters of the option and the "=". The result points into argv, so the
        // arguments must outlive the options; nothing after the "=" gives an empty string, not
        // null.
        options.output_directory = argv[position] + output_directory_option.size() + 1;
        return 1;
    }
    // A longer word that merely begins with the option's name, such as "--output-directoryX", is
    // not this option, and the scan goes on to refuse it.
    if (!rest.empty())
        return 0;
    if (position + 1 >= argc)
        return -1;
    options.output_directory = argv[position + 1];
    return 2;
}

} // namespace

Outcome refuse_command_line(std::ostream& err, std::string_view message) {
    write_message(err, {message});
    print_info(err);
    return Outcome::end_of_run(exit_status::bad_command_line);
}

Outcome scan_options(int argc, const char* const* argv, Options& options, std::ostream& err,
                     std::ostream& out) {
    int position = 1;
    while (position < argc) {
        const std::string_view argument = argv[position];
        // A lone "-" or an empty argument counts as a matrix file. The size test also makes
        // reading the character at index 1 valid in the checks below.
        if (argument.size() < 2 || argument[0] != '-')
            break;
        // Stepping past "--" keeps it out of the matrix files, while a name after it may begin
        // with "-".
        if (argument == "--") {
            ++position;
            break;
        }
        if (argument == "--help" || argument == "--version")
            return answer_request(out, argument);
        if (argument == "--explain" || argument == "--check" || argument == "--csv") {
            (argument == "--explain" ? options.explain
             : argument == "--check" ? options.check
                                     : options.csv) = true;
            ++position;
            continue;
        }
        // Long options have to be recognized before the single-letter tests, which refuse whatever
        // has a second "-" here.
        if (const int taken = scan_output_directory(argc, argv, position, options); taken != 0) {
            if (taken < 0)
                return refuse_command_line(err, "\nIllegal command line argument.");
            position += taken;
            continue;
        }
        // Only the second character counts, so "-Ix" acts as "-I". The empty message leaves just
        // the usage text, with the status of a refused command line.
        if (argument[1] == 'I')
            return refuse_command_line(err, "");
        // "-p3" carries its value from the third character on and takes one argument; "-p 3" takes
        // two, and is refused when nothing follows the "-p".
        const bool value_attached = argument.size() > 2;
        if (argument[1] != 'p' || (!value_attached && position + 1 >= argc))
            return refuse_command_line(err, "\nIllegal command line argument.");
        const char* const value = value_attached ? argv[position] + 2 : argv[position + 1];
        const int places = to_int_saturating(value);
        // Saturation matters here: a wrapped value could land between the limits and be accepted,
        // whereas a saturated one is refused like other numbers out of range.
        if (places < min_places || places > max_places)
            return refuse_command_line(
                err, "\nSilly number of output digits specified.\nUse a number between " +
                         std::to_string(min_places) + " and " + std::to_string(max_places) + ".");
        options.places = places;
        position += value_attached ? 1 : 2;
    }
    // Equals argc when the options used up every argument, leaving no matrix file.
    options.first_file = position;
    return Outcome::done();
}

} // namespace rowshare
