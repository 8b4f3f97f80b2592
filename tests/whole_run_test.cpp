/*
 * Checks whole runs of the tool by what they leave behind: the two output streams, the exit status
 * and the files of the directory, with reports compared byte for byte. One table, built by
 * run_cases(), feeds two suites, so the same expectations hold for a run inside the test process
 * and for the built program. Two further tests, in process only, look at what the table does not
 * single out: state carried from one file of a run to the next, and the permission bits of reports
 * under a chosen umask. The strings at namespace scope are initialised in the order they stand, so
 * one built from another, as mixed_inputs is from small, has to come after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "percentage_report.h"
#include "plain_report.h"
#include "run_case.h"
#include "support.h"

namespace fs = std::filesystem;
using test::dos;

namespace {

using test::Files;
using test::lay_out;
using test::RunCase;
using test::with;

using test::example_report;
using test::replacing;
using test::working;
const std::string& notice = test::continue_notice;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;
using test::failed;

// The smallest matrix that converts: one row, one response column. It has no newline after the
// last number, so each case that converts it also checks that the end of the file ends a number.
const std::string small = "A TOTAL\nR 2 2\nTOTAL 2 2";
// The report of small at one decimal place: 2 of 2 responses is 100.0 percent. Runs without -p and
// the run with "-p 1" both expect these bytes, which fixes one place as the default.
const std::string small_report = dos("          A  TOTAL RESPONSES\n"
                                     "R     100.0       2\n"
                                     "\n"
                                     "TOTAL        2       2\n"
                                     "\n");
// The report of small at zero places. Besides losing ".0", the response column is one character
// narrower: the row ends at character 18 here and at 19 in small_report, and the heading and the
// TOTAL row move left with it.
const std::string small_report_no_places = dos("         A  TOTAL RESPONSES\n"
                                               "R      100       2\n"
                                               "\n"
                                               "TOTAL       2       2\n"
                                               "\n");
// Only the grand total is wrong: the row adds up to 1 + 2 = 3 and the columns to 1 and 2, as
// written, but the last number says 4 where the counts give 3. A check of rows and columns alone
// would let it pass.
const std::string wrong_totals = "A B TOTAL\nR 1 2 3\nTOTAL 1 2 4\n";

// Nothing is added to the parameterised base; the class exists to give the suite its name and its
// parameter type.
class WholeRun : public testing::TestWithParam<test::RunCase> {};

TEST_P(WholeRun, LeavesExactly) {
    // The flag chooses how the tool is run: false calls it within this process.
    test::expect_whole_run(GetParam(), false);
}

// The same table, run as a separate program.
class WholeRunOfTheProgram : public testing::TestWithParam<test::RunCase> {};

TEST_P(WholeRunOfTheProgram, LeavesExactly) {
    // True starts the built program instead, which also covers what a call in process cannot, such
    // as the exit status as a shell sees it.
    test::expect_whole_run(GetParam(), true);
}

// Three inputs that convert (good, crlf and small) among others that are each refused for a
// different reason. In short.mtx the TOTAL row holds two of its three numbers; in value.mtx "x"
// stands where a count should. bad.pct is there beforehand so that the case can show that a
// refused matrix leaves it as it was. The map is used both as the state before the run and as the
// base of the state after it, so a file added here appears in both.
const Files mixed_inputs = {
    {"good.mtx", example},
    {"crlf.mtx", dos(example)},
    {"adir", "<dir>"},
    {"dup.mtx", "YES NO YES TOTAL\nR 1 1 1 3\nTOTAL 1 1 1 3\n"},
    {"many.mtx", test::many_names(32)},
    {"long.mtx", "\n\n" + std::string(700, 'N') + "\n"},
    {"short.mtx", "A B TOTAL\nR 1 2 3\nTOTAL 1 2\n"},
    {"bad.mtx", wrong_totals},
    {"bad.pct", "an earlier report\r\n"},
    {"value.mtx", "A B TOTAL\nR 1 x 1\nTOTAL 1 0 1\n"},
    {"small.mtx", small},
};

// The report of the fixture of 30 response columns at 1 place.
std::string wide_report() {
    // Computed from the fixture rather than written out, at the one place that a run without -p
    // uses. The closing line ends are added before dos() so that they are converted along with the
    // rest.
    return dos(test::plain_report(test::fixture("wide.mtx"), 1) + "\n\n\n");
}

// Each suite calls this for itself and gets its own copy of the cases. A case lists in `after` its
// inputs as well as the new reports, so an input that the run changed or removed would show up as
// a difference.
std::vector<RunCase> run_cases() {
    // The message is expected to end in the matrix file's name, which the case appends for each
    // file. That case reaches the same clash in three ways: the argument itself already has the
    // .pct name, the .pct name is a link to the matrix file, or the matrix file is a link to the
    // .pct file. A .pct link that leads to some other file is no clash and is replaced, as a later
    // case shows.
    const std::string same_file = test::would_replace("");
    // The expected streams also fix the order of the steps. A file that cannot be opened gets no
    // working line. A matrix with wrong totals gets one but no replacement notice, even where an
    // earlier report exists. A report that cannot be written has had both, so the notice comes
    // after the checks and before the writing. In the first case good.mtx is given twice, and just
    // its second conversion finds good.pct there, hence one notice. The status is 1 when any file
    // failed, 0 when none did, and 255 for an illegal option, where no file is converted.
    // Designated initialisers must keep the order of the fields in RunCase.
    return std::vector<RunCase>{
        {.name = "MixedFailuresEachGetTheirMessageAndTheRunGoesOn",
         .before = mixed_inputs,
         .args = {"good.mtx", "missing.mtx", "adir", "dup.mtx", "many.mtx", "long.mtx", "short.mtx",
                  "bad.mtx", "value.mtx", "crlf.mtx", "small.mtx", "good.mtx"},
         .err =
             working("good.mtx") + test::cannot_open("missing.mtx") + notice +
             test::cannot_open("adir") + notice +
             failed("dup.mtx", test::duplicate_name("YES", 3) + test::loading_failed("dup.mtx")) +
             failed("many.mtx", test::too_many_responses("many.mtx")) +
             failed("long.mtx", test::long_name_line + test::loading_failed("long.mtx")) +
             failed("short.mtx", test::short_of_values("short.mtx")) +
             failed("bad.mtx", test::totals_differ("bad.mtx")) +
             failed("value.mtx", test::invalid_value("x", "value.mtx")) + working("crlf.mtx") +
             working("small.mtx") + working("good.mtx") + "\n",
         .out = replacing("good.pct"),
         .status = 1,
         .after = with(mixed_inputs, {{"good.pct", example_report},
                                      {"crlf.pct", example_report},
                                      {"small.pct", small_report}})},
        {.name = "TheWorkedExampleGivesItsReportByteForByte",
         .before = {{"survey.mtx", test::dos(example)}},
         .args = {"survey.mtx"},
         .err = working("survey.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"survey.mtx", test::dos(example)}, {"survey.pct", example_report}}},
        {.name = "EveryFileConverted",
         .before =
             {{"a.mtx", example}, {"b", small}, {"sub", "<dir>"}, {"sub/c.d.mtx", dos(small)}},
         .args = {"-p", "1", "a.mtx", "b", "sub/c.d.mtx"},
         .err = working("a.mtx") + working("b") + working("sub/c.d.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"a.mtx", example},
                   {"a.pct", example_report},
                   {"b", small},
                   {"b.pct", small_report},
                   {"sub", "<dir>"},
                   {"sub/c.d.mtx", dos(small)},
                   {"sub/c.d.pct", small_report}}},
        {.name = "NoNameAndNoColumnAreRefused",
         .before = {{"empty.mtx", ""},
                    {"blank.mtx", " \n\t\r\n\v\f\n"},
                    {"one.mtx", "TOTAL\nR 5\nTOTAL 5\n"},
                    {"z.mtx", "\x1a" + example}},
         .args = {"empty.mtx", "blank.mtx", "one.mtx", "z.mtx"},
         .err = failed("empty.mtx", test::short_of_values("empty.mtx")) +
                failed("blank.mtx", test::short_of_values("blank.mtx")) +
                failed("one.mtx", test::no_rows_or_columns("one.mtx")) +
                failed("z.mtx", test::short_of_values("z.mtx")) + "\n",
         .out = "",
         .status = 1,
         .after = {{"empty.mtx", ""},
                   {"blank.mtx", " \n\t\r\n\v\f\n"},
                   {"one.mtx", "TOTAL\nR 5\nTOTAL 5\n"},
                   {"z.mtx", "\x1a" + example}}},
        {.name = "BodyRefusalsAreFollowedByAFileHandledAsIfItWereTheFirst",
         .before = {{"rows.mtx", test::rows_of_one_column(311)},
                    {"zero.mtx", "A B TOTAL\nTOTAL 0 0 0\n"},
                    {"s.mtx", small}},
         .args = {"rows.mtx", "s.mtx", "zero.mtx", "s.mtx"},
         .err = failed("rows.mtx", test::too_many_rows("rows.mtx")) + working("s.mtx") +
                failed("zero.mtx", test::no_rows_or_columns("zero.mtx")) + working("s.mtx") + "\n",
         .out = replacing("s.pct"),
         .status = 1,
         .after = {{"rows.mtx", test::rows_of_one_column(311)},
                   {"zero.mtx", "A B TOTAL\nTOTAL 0 0 0\n"},
                   {"s.mtx", small},
                   {"s.pct", small_report}}},
        {.name = "ThirtyResponseColumnsAreTheMost",
         .before = {{"wide.mtx", test::fixture("wide.mtx")}, {"many.mtx", test::many_names(32)}},
         .args = {"many.mtx", "wide.mtx"},
         .err =
             failed("many.mtx", test::too_many_responses("many.mtx")) + working("wide.mtx") + "\n",
         .out = "",
         .status = 1,
         .after = {{"wide.mtx", test::fixture("wide.mtx")},
                   {"many.mtx", test::many_names(32)},
                   {"wide.pct", wide_report()}}},
        {.name = "BadTotalsLeaveAnEarlierReportAlone",
         .before = {{"m.mtx", wrong_totals}, {"m.pct", earlier}},
         .args = {"m.mtx"},
         .err = failed("m.mtx", test::totals_differ("m.mtx")) + "\n",
         .out = "",
         .status = 1,
         .after = {{"m.mtx", wrong_totals}, {"m.pct", earlier}}},
        {.name = "APercentageFileNamedAsTheMatrixFileIsRefused",
         .before = {{"DATA.pct", example},
                    {"m.mtx", example},
                    {"m.pct", "-> m.mtx"},
                    {"n.mtx", "-> n.pct"},
                    {"n.pct", example}},
         .args = {"DATA.pct", "m.mtx", "n.mtx"},
         .err = failed("DATA.pct", same_file + "DATA.pct") + failed("m.mtx", same_file + "m.mtx") +
                failed("n.mtx", same_file + "n.mtx") + "\n",
         .out = "",
         .status = 1,
         .after = {{"DATA.pct", example},
                   {"m.mtx", example},
                   {"m.pct", "-> m.mtx"},
                   {"n.mtx", "-> n.pct"},
                   {"n.pct", example}}},
        {.name = "ADirectoryOfThePercentageFileNameIsNotWritable",
         .before =
             {{"m.mtx", example}, {"m.pct", "<dir>"}, {"m.pct/inside", "kept"}, {"s.mtx", small}},
         .args = {"m.mtx", "s.mtx"},
         .err = working("m.mtx") + test::cannot_write("m.pct", "m.mtx", "Is a directory") + notice +
                working("s.mtx") + "\n",
         .out = replacing("m.pct"),
         .status = 1,
         .after = {{"m.mtx", example},
                   {"m.pct", "<dir>"},
                   {"m.pct/inside", "kept"},
                   {"s.mtx", small},
                   {"s.pct", small_report}}},
        {.name = "AReadOnlyFileOrDirectoryIsReportedAndLeftAlone",
         .before = {{"file.mtx", small},
                    {"file.pct", earlier},
                    {"ro", "<dir>"},
                    {"ro/dir.mtx", small},
                    {"ro/dir.pct", earlier},
                    {"s.mtx", small}},
         .args = {"file.mtx", "ro/dir.mtx", "s.mtx"},
         .err = working("file.mtx") +
                test::cannot_write("file.pct", "file.mtx", "Permission denied") + notice +
                working("ro/dir.mtx") +
                test::cannot_write("ro/dir.pct", "ro/dir.mtx", "Permission denied") + notice +
                working("s.mtx") + "\n",
         .out = replacing("file.pct") + replacing("ro/dir.pct"),
         .status = 1,
         .after = {{"file.mtx", small},
                   {"file.pct", earlier},
                   {"ro", "<dir>"},
                   {"ro/dir.mtx", small},
                   {"ro/dir.pct", earlier},
                   {"s.mtx", small},
                   {"s.pct", small_report}},
         .modes = {{"file.pct", 0444}, {"ro", 0555}},
         .needs_unprivileged = true},
        {.name = "ALinkOfThePercentageFileNameIsReplacedNotWrittenThrough",
         .before = {{"m.mtx", example},
                    {"m.pct", "-> other.txt"},
                    {"other.txt", "keep me"},
                    {"s.mtx", small},
                    {"s.pct", "-> nowhere/gone.pct"}},
         .args = {"m.mtx", "s.mtx"},
         .err = working("m.mtx") + working("s.mtx") + "\n",
         .out = replacing("m.pct") + replacing("s.pct"),
         .status = 0,
         .after = {{"m.mtx", example},
                   {"m.pct", example_report},
                   {"other.txt", "keep me"},
                   {"s.mtx", small},
                   {"s.pct", small_report}},
         .dangling_link = true},
        // --help and --version stand where an option may, end the scan at
        // once and answer on the standard output; elsewhere they are names.
        {.name = "HelpWritesItsTextToTheStandardOutputAndTouchesNoFile",
         .before = {{"m.mtx", example}},
         .args = {"-p", "2", "--help", "-x", "m.mtx"},
         .err = "",
         .out = test::help_text,
         .status = 0,
         .after = {{"m.mtx", example}}},
        {.name = "VersionWritesTheVersionToTheStandardOutputAndTouchesNoFile",
         .before = {{"m.mtx", example}},
         .args = {"-p3", "--version", "--help", "m.mtx"},
         .err = "",
         .out = test::version_text,
         .status = 0,
         .after = {{"m.mtx", example}}},
        {.name = "HelpAfterAFileNameOrAfterTheEndOfTheOptionsIsAFileName",
         .before = {{"m.mtx", example}},
         .args = {"--", "--help", "m.mtx", "--version"},
         .err = test::cannot_open("--help") + notice + working("m.mtx") +
                test::cannot_open("--version") + notice + "\n",
         .out = "",
         .status = 1,
         .after = {{"m.mtx", example}, {"m.pct", example_report}}},
        {.name = "HelpAsTheValueOfPIsNoNumberAndSoZeroPlaces",
         .before = {{"s.mtx", small}},
         .args = {"-p", "--help", "s.mtx"},
         .err = working("s.mtx") + "\n",
         .out = "",
         .status = 0,
         .after = {{"s.mtx", small}, {"s.pct", small_report_no_places}}},
        // A message longer than the tool joins on its stack, in one write all
        // the same.
        {.name = "AMessageOfMoreThan1024BytesIsWrittenWhole",
         .before = {},
         .args = {std::string(1100, 'n') + ".mtx"},
         .err = test::cannot_open(std::string(1100, 'n') + ".mtx") + notice + "\n",
         .out = "",
         .status = 1,
         .after = {}},
        // A device is never read: /dev/zero would hold the run for good, and
        // /dev/null would read as an empty file.
        {.name = "ADeviceIsRefusedAndTheRunGoesOn",
         .before = {{"a.mtx", "-> /dev/zero"}, {"b.mtx", "-> /dev/null"}, {"s.mtx", small}},
         .args = {"a.mtx", "b.mtx", "s.mtx"},
         .err = test::cannot_open("a.mtx") + notice + test::cannot_open("b.mtx") + notice +
                working("s.mtx") + "\n",
         .out = "",
         .status = 1,
         .after = {{"a.mtx", "-> /dev/zero"},
                   {"b.mtx", "-> /dev/null"},
                   {"s.mtx", small},
                   {"s.pct", small_report}},
         .unix_devices = true},
        {.name = "OtherLongOptionsAreStillIllegal",
         .before = {{"m.mtx", example}},
         .args = {"--helpme", "m.mtx"},
         .err = "\nIllegal command line argument." + test::usage_text,
         .out = "",
         .status = 255,
         .after = {{"m.mtx", example}}}};
}

// The name of a case becomes part of the test's name, so it has to be unique within the table and
// made of letters, digits and underscores, or GoogleTest rejects it.
INSTANTIATE_TEST_SUITE_P(Runs, WholeRun, testing::ValuesIn(run_cases()), test::NamedByField());
INSTANTIATE_TEST_SUITE_P(Runs, WholeRunOfTheProgram, testing::ValuesIn(run_cases()),
                         test::NamedByField());

// A plain TEST may share the name WholeRun with the parameterised class because the instantiated
// suite is called Runs/WholeRun, and so the two do not mix fixtures.
TEST(WholeRun, ALaterFileSeesNothingOfAnEarlierOne) {
    test::ScratchDir dir;
    // Larger than s.mtx in every direction, with three rows, three columns and a long row name,
    // and with totals that agree, so that it is read, checked and reported in full. A count, name
    // or column width left over from it would alter the report of s.mtx.
    test::write_file(dir / "big.mtx",
                     "A B C TOTAL\nLONGER-ROW-NAME 1 2 3 6\nR2 4 5 6 15\nR3 0 0 1 1\n"
                     "TOTAL 5 7 10 22\n");
    // Stops in the middle of row S, after one of its three numbers, so the run gives up on this
    // file with its table partly filled.
    test::write_file(dir / "cut.mtx", "A B TOTAL\nR 7 7 14\nS 1");
    test::write_file(dir / "s.mtx", small);
    // All three go in one run, and s.mtx comes last: separate runs would start afresh and prove
    // nothing about leftovers.
    const auto result = test::run_in_process(dir.path(), {"big.mtx", "cut.mtx", "s.mtx"});
    // One failed file is enough for status 1, even though the last file converts.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(dir / "s.pct"), small_report);
    // A matrix that was cut short must not leave a report, not even a partial or empty one.
    EXPECT_FALSE(fs::exists(dir / "cut.pct"));
}

// Two rules in one run: a new report gets the mode the umask allows, and a report that takes the
// place of an earlier one takes over that one's mode.
TEST(WholeRun, NewReportsGetTheUsualModeAndReplacedOnesKeepTheirs) {
    test::ScratchDir dir;
    test::write_file(dir / "new.mtx", small);
    test::write_file(dir / "old.mtx", small);
    test::write_file(dir / "old.pct", "earlier");
    // Set outright, since the mode write_file leaves depends on the umask of whoever runs the
    // tests. 0604 lets others read, which the umask below would take away: 0604 masked by 027 is
    // 0600, so a mode that was masked rather than kept is noticed.
    fs::permissions(dir / "old.pct", fs::perms(0604), fs::perm_options::replace);
    // The umask belongs to the whole process, which is why a run in process sees it. It is put
    // back straight after the run, before the first ASSERT, because a failing ASSERT returns at
    // once and would leave it changed for later tests.
    const mode_t saved = ::umask(027);
    const auto result = test::run_in_process(dir.path(), {"new.mtx", "old.mtx"});
    ::umask(saved);
    ASSERT_EQ(result.status, 0) << result.err;
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(test::mode_of(dir / "new.pct"), 0640u);
    EXPECT_EQ(test::mode_of(dir / "old.pct"), 0604u);
    // The mode alone would also be right if old.pct had never been touched; its contents show that
    // it was in fact replaced.
    EXPECT_EQ(test::read_file(dir / "old.pct"), small_report);
}

} // namespace
