// The tool's messages and the example matrix file, as the tests expect them.
#pragma once

#include <string>

#include "version.h"

namespace test {

// `text` with every line end written as CR LF, as in a DOS text file.
inline std::string dos(const std::string& text) {
    std::string converted;
    for (const char c : text) {
        // The CR goes in before its LF, so "A\n" grows from two bytes to three. A CR already in
        // the text isn't looked for: "\r\n" would come out as "\r\r\n", so callers pass text with
        // bare LF line ends.
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

// What --version writes.
inline const std::string version_text = "rowshare " + std::string(rowshare::version) + "\n";

// The version banner and usage text.
inline const std::string usage_text =
    "\nrowshare - Version " + std::string(rowshare::version) +
    "\n\tusage: rowshare [option] matrix_file[s]"
    "\n\tConvert a nonsquare matrix output from vexlo or quorra into percentages."
    "\n\toption: -p n (n significant digits [0-8] in output, default of 1)"
    "\n\tResults output to matrix_file.pct, while indications about the"
    "\n\t\tprogress of the analysis are output to stderr.\n\n";

// The text of --help.
inline const std::string help_text =
    "Usage: rowshare [OPTION]... MATRIX_FILE...\n"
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
    "Full documentation: man rowshare\n";

// The messages from here on begin with a line end and carry none at their end, so they can be
// joined in order of output; whoever expects the last one adds the closing "\n".
inline const std::string no_arguments = "\nERROR: Insufficient number of arguments";

// A refused run is matched as working(file), the message, this notice and "\n". The checks cut the
// message out by the lengths of these parts, and take_details finds the detail lines just before
// the notice.
inline const std::string continue_notice = "\nWill try to analyze any further matrix files";

// For a converted file this line and a closing "\n" must be the whole of standard error.
inline std::string working(const std::string& name) {
    return "\nWorking on file: " + name;
}

inline std::string replacing(const std::string& path) {
    return "\nWARNING: File " + path + " will be replaced";
}

// is_refusal_message does not accept this one, so fault_in_single_file_run reports a run that ends
// with it as an undefined message.
inline std::string cannot_open(const std::string& matrix) {
    return "\nERROR: Cannot open matrix file: " + matrix;
}

// Names no file because loading_failed follows it directly; is_refusal_message strips that ending
// and compares what is left with this text.
inline const std::string long_name_line =
    "\nLine of matrix column names longer than 683 characters";

// Columns count from 1. The checks read the last digits of the message as the column, then rebuild
// the message with an empty name and take what stands between the quotes: with 'YES' in column 3
// they find 3, then YES. So no digit may follow the column number.
inline std::string duplicate_name(const std::string& name, int column) {
    return "\nDuplicate stimulus name '" + name + "' in column " + std::to_string(column) +
           " of matrix column file";
}

inline std::string loading_failed(const std::string& matrix) {
    return "\nERROR in loading column names from matrix file: " + matrix;
}

// This builder and the five others that take just the matrix name share one signature, which lets
// is_refusal_message list them in one loop. A further parameter on one of them would break that
// list.
inline std::string too_many_responses(const std::string& matrix) {
    return "\nERROR: Too many responses in matrix file: " + matrix;
}

inline std::string too_many_rows(const std::string& matrix) {
    return "\nERROR: Too many rows in matrix file: " + matrix;
}

// The report takes the matrix file's name with its extension replaced, so an input already called
// m.pct would be its own output.
inline std::string would_replace(const std::string& matrix) {
    return "\nERROR: Percentage file would replace matrix file: " + matrix;
}

inline std::string short_of_values(const std::string& matrix) {
    return "\nERROR: Insufficient values in matrix file: " + matrix;
}

// The token stands before the file name so that, built with an empty token, the first '' marks the
// token's place even if the file name holds quotes too.
inline std::string invalid_value(const std::string& token, const std::string& matrix) {
    return "\nERROR: Invalid value '" + token + "' in matrix file: " + matrix;
}

inline std::string no_rows_or_columns(const std::string& matrix) {
    return "\nERROR: Row or column counts not bigger than 0 for matrix file: " + matrix;
}

inline std::string totals_differ(const std::string& matrix) {
    return "\nERROR: Recalculated and input totals are not equal for matrix file: " + matrix;
}

inline std::string cannot_write(const std::string& pct, const std::string& matrix,
                                const std::string& reason) {
    return "\nERROR: Cannot write percentage file " + pct + " for matrix file: " + matrix + " (" +
           reason + ")";
}

inline std::string cannot_read(const std::string& matrix, const std::string& reason) {
    return "\nERROR: Cannot read matrix file: " + matrix + " (" + reason + ")";
}

// Neither memory message names a file, and fault_in_single_file_run turns down a status other than
// 0 or 1 before it looks at the text.
inline const std::string table_memory_ran_out = "\nERROR in allocating matrix of doubles";
inline const std::string memory_ran_out = "\nERROR: Not enough memory";

// What stands in a percentage file of an earlier run, in the tests that
// replace one.
inline const std::string earlier_report = "an earlier report\r\n";

// The example of the file format and the percentage file it gives: the seven
// lines, 147 bytes of DOS text, of the worked example of the file format.
inline const std::string example_matrix =
    "YES NO TOTAL\nMALE 30 10 40\nFEMALE 0 20 20\nTOTAL 30 30 60\n";
// MALE gives 30/40 = 75.0 and 10/40 = 25.0, with one digit after the point; a zero count is a bare
// 0. The row totals and the TOTAL row stay counts.
inline const std::string example_report = dos("             YES     NO  TOTAL RESPONSES\n"
                                              "MALE        75.0   25.0      40\n"
                                              "FEMALE         0  100.0      20\n"
                                              "\n"
                                              "  TOTAL       30     30      60\n"
                                              "\n"
                                              "\n");

// The example's report where its trailing text, after the line end of its
// TOTAL row, goes on with `more` (no line end of its own).
inline std::string example_report_going_on_with(const std::string& more) {
    // The report ends with three CR LF pairs. Dropping four bytes leaves the one that ends the
    // TOTAL row, and the two dropped are put back after `more`; an empty `more` gives
    // example_report again.
    return example_report.substr(0, example_report.size() - 4) + more + "\r\n\r\n";
}

} // namespace test
