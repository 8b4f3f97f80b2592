// The options that choose the report and where it goes, --csv and
// --output-directory: whole runs, in this process and as the built program,
// every message, the status and every entry left compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "run_case.h"

namespace {

using test::dos;
using test::failed;
using test::Files;
using test::RunCase;
using test::with;
using test::working;

// The CSV text below and several expectations are worked out by hand from this matrix, so a change
// to test::example_matrix means recalculating them as well as test::example_report.
const std::string& example = test::example_matrix;
const std::string& example_report = test::example_report;
const std::string& notice = test::continue_notice;

// The worked example as CSV: a header, a record per data row, TOTAL.
const std::string example_csv = ",YES,NO,TOTAL\r\n"
                                "MALE,75.0,25.0,40\r\n"
                                "FEMALE,0.0,100.0,20\r\n"
                                "TOTAL,50.0,50.0,60\r\n";

// Row R says 4 where 1 + 2 is 3, and TOTAL repeats the slip. The columns still add up, so the
// disagreement lies only across the rows.
const std::string wrong_totals = "A B TOTAL\nR 1 2 4\nTOTAL 1 2 4\n";

// The message starts with a newline and ends without one; the cases add the final "\n" that closes
// the error output. The directory appears as it was typed, and the reason is the system's own
// wording for the failure.
std::string cannot_use(const std::string& directory, const std::string& reason) {
    return "\nERROR: Cannot use output directory: " + directory + " (" + reason + ")";
}

// The report is the path as the program prints it, so its separator depends on the platform, while
// the matrix keeps the spelling of the command line. Callers pass the result to failed(), with any
// --explain line already appended.
std::string written_earlier(const std::string& report, const std::string& matrix) {
    return "\nERROR: Percentage file " + report +
           " was written earlier in this run; not replaced for matrix file: " + matrix;
}

// Each after list names the inputs too, since a run must leave them unchanged, and a file absent
// from it must not appear: bad.mtx gets no bad.csv. Percentages are cells over the row total: with
// -p 2, 1 of 4 gives 25.00; with -p0, -1 of 2 gives -50 and 3 of 2 gives 150; a total of 0 gives
// 0. A quote inside a name is doubled and the name enclosed, and the 26-letter name is cut to 21.
// Designated initialisers must follow the order in which RunCase declares its fields.
std::vector<RunCase> csv_cases() {
    return {
        {.name = "TheWorkedExampleGivesItsCsvInPlaceOfThePercentageFile",
         .before = {{"survey.mtx", example}},
         .args = {"--csv", "survey.mtx"},
         .err = working("survey.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"survey.mtx", example}, {"survey.csv", example_csv}}},
        {.name = "NamesWithACommaOrAQuoteAreQuotedAndZerosKeepTheirDecimals",
         .before = {{"q.mtx", "x,y \"z\" TOTAL\n\"a\" 0 0 0\nb,c 1 3 4\nTOTAL 1 3 4\n"}},
         .args = {"-p", "2", "--csv", "q.mtx"},
         .err = working("q.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"q.mtx", "x,y \"z\" TOTAL\n\"a\" 0 0 0\nb,c 1 3 4\nTOTAL 1 3 4\n"},
                   {"q.csv", ",\"x,y\",\"\"\"z\"\"\",TOTAL\r\n"
                             "\"\"\"a\"\"\",0.00,0.00,0\r\n"
                             "\"b,c\",25.00,75.00,4\r\n"
                             "TOTAL,25.00,75.00,4\r\n"}}},
        {.name = "AGrandTotalOfZeroGivesZerosAndNoPlacesGiveNoPoint",
         .before = {{"z.mtx", "A B TOTAL\nR 0 0 0\nTOTAL 0 0 0\n"},
                    {"s.mtx", "A B TOTAL\nR -1 3 2\nTOTAL -1 3 2\n"}},
         .args = {"--csv", "-p0", "z.mtx", "s.mtx"},
         .err = working("z.mtx") + working("s.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"z.mtx", "A B TOTAL\nR 0 0 0\nTOTAL 0 0 0\n"},
                   {"z.csv", ",A,B,TOTAL\r\nR,0,0,0\r\nTOTAL,0,0,0\r\n"},
                   {"s.mtx", "A B TOTAL\nR -1 3 2\nTOTAL -1 3 2\n"},
                   {"s.csv", ",A,B,TOTAL\r\nR,-50,150,2\r\nTOTAL,-50,150,2\r\n"}}},
        {.name = "TheTrailingTextIsNotCopiedAndNamesAreCutAsTheTableKeepsThem",
         .before = {{"n.mtx", "ABCDEFGHIJKLMNOPQRSTUVWXYZ TOTAL\nR 1 1\nTOTAL 1 1 notes\nmore\n"}},
         .args = {"--csv", "n.mtx"},
         .err = working("n.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"n.mtx", "ABCDEFGHIJKLMNOPQRSTUVWXYZ TOTAL\nR 1 1\nTOTAL 1 1 notes\nmore\n"},
                   {"n.csv", ",ABCDEFGHIJKLMNOPQRSTU,TOTAL\r\nR,100.0,1\r\nTOTAL,100.0,1\r\n"}}},
        {.name = "AnOptionAfterTheFirstFileNamesAFile",
         .before = {{"survey.mtx", example},
                    {"survey.csv", "old\r\n"},
                    {"survey.pct", test::earlier_report}},
         .args = {"survey.mtx", "--csv"},
         .err = working("survey.mtx") + test::cannot_open("--csv") + notice + "\n",
         .out = test::replacing("survey.pct"),
         .status = 1,
         .after = {{"survey.mtx", example},
                   {"survey.csv", "old\r\n"},
                   {"survey.pct", example_report}}},
        {.name = "AnEarlierCsvIsReplacedWithTheWarningNamingIt",
         .before = {{"survey.mtx", example},
                    {"survey.csv", "old\r\n"},
                    {"survey.pct", test::earlier_report}},
         .args = {"--csv", "survey.mtx"},
         .err = working("survey.mtx") + "\n",
         .out = test::replacing("survey.csv"),
         .status = 0,
         .after = {{"survey.mtx", example},
                   {"survey.csv", example_csv},
                   {"survey.pct", test::earlier_report}}},
        {.name = "RefusalsAreThoseOfThePercentageFile",
         .before = {{"bad.mtx", wrong_totals}, {"data.csv", example}, {"c.mtx", example}},
         .args = {"--csv", "bad.mtx", "data.csv", "--check", "c.mtx"},
         .err = failed("bad.mtx", test::totals_differ("bad.mtx")) +
                failed("data.csv", test::would_replace("data.csv")) + test::cannot_open("--check") +
                notice + working("c.mtx") + "\n",
         .out = "",
         .status = 1,
         .after = {{"bad.mtx", wrong_totals},
                   {"data.csv", example},
                   {"c.mtx", example},
                   {"c.csv", example_csv}}},
        {.name = "CheckWritesNoCsv",
         .before = {{"survey.mtx", example}},
         .args = {"--check", "--csv", "survey.mtx"},
         .err = working("survey.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"survey.mtx", example}}},
    };
}

// Only the last part of the matrix path reaches the report, so data/wave1.mtx becomes
// out/wave1.pct. That is why a/wave1.mtx and b/wave1.mtx collide: the second is refused with
// status 1, and its different numbers would show if it had replaced the first. A report already
// there before the run is replaced with a warning instead. An unusable or missing directory gives
// 255 with no working line, as no matrix has been started.
std::vector<RunCase> output_directory_cases() {
    // "<dir>" stands for a directory in place of file text. The directory out exists beforehand
    // because the program does not create one, as the case with nowhere shows. Cases that end
    // early expect exactly this list again, so out must stay empty.
    const Files data = {{"data", "<dir>"}, {"data/wave1.mtx", example}, {"out", "<dir>"}};
    // The windows_ fields repeat the expected text with a backslash before wave1.pct, and are
    // needed only where a message names a report joined to its directory. Mode 0555 takes write
    // permission from data, so that case passes only if nothing is created beside the matrix.
    return {
        {.name = "TheReportGoesIntoTheDirectoryUnderTheEntryName",
         .before = data,
         .args = {"--output-directory", "out", "data/wave1.mtx"},
         .err = working("data/wave1.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = with(data, {{"out/wave1.pct", example_report}})},
        {.name = "TheDirectoryMayBeAttachedAndEndWithASeparator",
         .before = with(data, {{"out/wave1.pct", test::earlier_report}}),
         .args = {"--output-directory=out/", "--csv", "data/wave1.mtx", "--output-directory"},
         .err = working("data/wave1.mtx") + test::cannot_open("--output-directory") + notice + "\n",
         .out = "",
         .status = 1,
         .after =
             with(data, {{"out/wave1.pct", test::earlier_report}, {"out/wave1.csv", example_csv}})},
        {.name = "TheWarningNamesTheReportInTheDirectoryAndTheLastDirectoryHolds",
         .before = with(data, {{"elsewhere", "<dir>"}, {"out/wave1.pct", test::earlier_report}}),
         .args = {"--output-directory", "elsewhere", "--output-directory", "out", "data/wave1.mtx"},
         .err = working("data/wave1.mtx") + "\n",
         .out = test::replacing("out/wave1.pct"),
         .status = 0,
         .after = with(data, {{"elsewhere", "<dir>"}, {"out/wave1.pct", example_report}}),
         .windows_out = test::replacing("out\\wave1.pct")},
        {.name = "AReportWrittenEarlierInTheRunIsNotReplaced",
         .before = {{"a", "<dir>"},
                    {"a/wave1.mtx", example},
                    {"b", "<dir>"},
                    {"b/wave1.mtx", "A TOTAL\nR 2 2\nTOTAL 2 2\n"},
                    {"out", "<dir>"}},
         .args = {"--output-directory", "out", "--explain", "a/wave1.mtx", "b/wave1.mtx"},
         .err = working("a/wave1.mtx") +
                failed("b/wave1.mtx", written_earlier("out/wave1.pct", "b/wave1.mtx") +
                                          "\nb/wave1.mtx: out/wave1.pct holds the report of "
                                          "a/wave1.mtx") +
                "\n",
         .out = "",
         .status = 1,
         .after = {{"a", "<dir>"},
                   {"a/wave1.mtx", example},
                   {"b", "<dir>"},
                   {"b/wave1.mtx", "A TOTAL\nR 2 2\nTOTAL 2 2\n"},
                   {"out", "<dir>"},
                   {"out/wave1.pct", example_report}},
         .windows_err =
             working("a/wave1.mtx") +
             failed("b/wave1.mtx", written_earlier("out\\wave1.pct", "b/wave1.mtx") +
                                       "\nb/wave1.mtx: out\\wave1.pct holds the report of "
                                       "a/wave1.mtx") +
             "\n"},
        {.name = "AReportThatWouldBeItsMatrixFileIsRefused",
         .before = {{"out", "<dir>"}, {"out/wave1.pct", example}},
         .args = {"--output-directory", "out", "out/wave1.pct"},
         .err = failed("out/wave1.pct", test::would_replace("out/wave1.pct")) + "\n",
         .out = "",
         .status = 1,
         .after = {{"out", "<dir>"}, {"out/wave1.pct", example}}},
        {.name = "ADirectoryThatCannotBeOpenedEndsTheRunBeforeAnyFile",
         .before = data,
         .args = {"--output-directory", "nowhere", "data/wave1.mtx"},
         .err = cannot_use("nowhere", "No such file or directory") + "\n",
         .out = "",
         .status = 255,
         .after = data},
        {.name = "AFileIsNoOutputDirectoryEvenForCheck",
         .before = data,
         .args = {"--check", "--output-directory=data/wave1.mtx", "data/wave1.mtx"},
         .err = cannot_use("data/wave1.mtx", "Not a directory") + "\n",
         .out = "",
         .status = 255,
         .after = data},
        {.name = "ADirectoryNamedLastIsMissing",
         .before = data,
         .args = {"-p", "1", "--output-directory"},
         .err = "\nIllegal command line argument." + test::usage_text,
         .out = "",
         .status = 255,
         .after = data},
        {.name = "DataInADirectoryThatMayNotBeWrittenIsConverted",
         .before = data,
         .args = {"--output-directory", "out", "data/wave1.mtx"},
         .err = working("data/wave1.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = with(data, {{"out/wave1.pct", example_report}}),
         .modes = {{"data", 0555}}},
    };
}

// Two fixture classes give the same cases two suite names, so a failure tells which way of running
// broke.
class ReportOptions : public testing::TestWithParam<RunCase> {};

TEST_P(ReportOptions, LeaveExactly) {
    // false runs the case inside the test process.
    test::expect_whole_run(GetParam(), false);
}

class ReportOptionsOfTheProgram : public testing::TestWithParam<RunCase> {};

TEST_P(ReportOptionsOfTheProgram, LeaveExactly) {
    // true runs the built program, so the same expectations also cover its real command line,
    // output streams and exit status.
    test::expect_whole_run(GetParam(), true);
}

// Both suites draw on this one list. Keep every .name unique across the two functions and made of
// letters, digits or underscores, because googletest rejects duplicate or otherwise spelled
// parameter names within an instantiation.
std::vector<RunCase> all_cases() {
    std::vector<RunCase> cases = csv_cases();
    // The returned vector lives until the loop ends, and the non-const reference lets each case be
    // moved out of it rather than copied.
    for (RunCase& c : output_directory_cases())
        cases.push_back(std::move(c));
    return cases;
}

// googletest calls all_cases() when it registers the parameterised tests during InitGoogleTest, by
// which time the strings at namespace scope have been built.
INSTANTIATE_TEST_SUITE_P(Runs, ReportOptions, testing::ValuesIn(all_cases()), test::NamedByField());
// The prefix Runs may be repeated because the suite names differ. This calls all_cases() afresh,
// so the two suites share no case objects.
INSTANTIATE_TEST_SUITE_P(Runs, ReportOptionsOfTheProgram, testing::ValuesIn(all_cases()),
                         test::NamedByField());

} // namespace
