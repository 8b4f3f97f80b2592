// --explain and --check: the detail lines that say where a matrix file is
// wrong, every kind of failure with its exact lines; lines and columns
// counted in the text as read, whatever blocks it is read in; a check that
// touches no file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "launch.h"
#include "messages.h"
#include "run_case.h"
#include "support.h"

namespace {

using test::failed;
using test::Files;
using test::RunCase;
const std::string& notice = test::continue_notice;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;

// A detail line of the matrix file `file`.
std::string detail(const std::string& file, const std::string& where, const std::string& text) {
    // `where` is ":line:column", ":line" or empty when the message concerns the file as a whole.
    // The line break comes first, so details can be joined as they are, and the caller adds the
    // final line end of the run.
    return "\n" + file + where + ": " + text;
}

// The same words serve for a token that is no number at all, such as "x", for the rest of a
// fraction, ".5", and for digits beyond 32 bits, such as 99999999999.
std::string not_a_number(const std::string& token) {
    return "'" + token + "' is not a whole number from -2147483648 to 2147483647";
}

// One matrix file of each kind of failure.
const Files every_failure = {
    {"adir", "<dir>"},
    {"long.mtx", "\n\n" + std::string(700, 'N') + "\n"},
    {"dup.mtx", "YES NO YES TOTAL\nR 1 1 1 3\nTOTAL 1 1 1 3\n"},
    {"many.mtx", test::many_names(32)},
    {"empty.mtx", ""},
    {"z.mtx", std::string(" \n\0 names after a NUL\n\x1a", 23) + example},
    {"before.mtx", "A B TOTAL\nR 1 2 3\n"},
    {"cut.mtx", "A B TOTAL\nR 1 2 3\n  S 1"},
    {"cuttotal.mtx", "A B TOTAL\nR 1 2 3\nTOTAL 1 2\x1a 3\n"},
    {"value.mtx", "A B TOTAL\nR 1 x 1\nTOTAL 1 0 1\n"},
    {"point.mtx", "A B SUM\nR 1 2.5 3\nTOTAL 1 2 3\n"},
    {"grand.mtx", "A TOTAL\nR 1 1\nTOTAL 1 99999999999\n"},
    {"rows.mtx", test::rows_of_one_column(311)},
    {"zero.mtx", "A B TOTAL\nTOTAL 0 0 0\n"},
    {"one.mtx", "SUM\nR 5\nTOTAL 5\n"},
    {"both.mtx", "\nSUM\n TOTAL 0\n"},
    {"DATA.pct", example},
    // The sums leave the 32-bit range; absolute differences do not cancel.
    {"bad.mtx", "A B TOTAL\nR1 2147483647 1 -2147483648\nR2 1 1 3\nTOTAL -2147483648 2 5\n"},
};

// The order here is the order of the blocks in every_failure_explained(), so a new kind of failure
// goes into both at the same place, and into every_failure. missing.mtx is left out of
// every_failure on purpose: its failure is that it does not exist. bad.mtx stays last, because the
// FIFO test cuts its block from the end of the text.
const std::vector<std::string> every_failure_args = {
    "missing.mtx", "adir",    "long.mtx",     "dup.mtx",   "many.mtx",  "empty.mtx", "z.mtx",
    "before.mtx",  "cut.mtx", "cuttotal.mtx", "value.mtx", "point.mtx", "grand.mtx", "rows.mtx",
    "zero.mtx",    "one.mtx", "both.mtx",     "DATA.pct",  "bad.mtx"};

// Gives the whole error output for every_failure_args, one block for each argument. The two files
// that cannot be opened spell out their notice, while the others go through failed(). The line end
// after the last block belongs to the run, not to bad.mtx.
std::string every_failure_explained() {
    // A Ctrl-Z ends the text even when bytes follow it. In z.mtx it hides a complete matrix, and
    // in cuttotal.mtx it hides the third total, so that only 2 of 3 are counted. A second detail
    // then points at the byte itself.
    const auto ends = "the input ends here, at a Ctrl-Z byte";
    return test::cannot_open("missing.mtx") +
           detail("missing.mtx", "", "No such file or directory") + notice +
           test::cannot_open("adir") + detail("adir", "", "Is a directory") + notice +
           failed("long.mtx", test::long_name_line + test::loading_failed("long.mtx") +
                                  detail("long.mtx", ":3",
                                         "the column name line is longer than 683 characters")) +
           failed("dup.mtx",
                  test::duplicate_name("YES", 3) + test::loading_failed("dup.mtx") +
                      detail("dup.mtx", ":1:8", "column 3 repeats the name of column 1")) +
           failed("many.mtx",
                  test::too_many_responses("many.mtx") +
                      detail("many.mtx", ":1",
                             "the column name line holds 31 response columns and a total column; "
                             "at most 30 response columns")) +
           failed("empty.mtx", test::short_of_values("empty.mtx") +
                                   detail("empty.mtx", "", "the input holds no column names")) +
           failed("z.mtx", test::short_of_values("z.mtx") +
                               detail("z.mtx", "", "the input holds no column names") +
                               detail("z.mtx", ":3:1", ends)) +
           failed("before.mtx",
                  test::short_of_values("before.mtx") +
                      detail("before.mtx", "",
                             "the input ends after 1 data row, before the TOTAL row")) +
           failed("cut.mtx", test::short_of_values("cut.mtx") +
                                 detail("cut.mtx", ":3:3", "row 'S' ends after 1 of 3 numbers")) +
           failed("cuttotal.mtx",
                  test::short_of_values("cuttotal.mtx") +
                      detail("cuttotal.mtx", ":3:1", "the TOTAL row ends after 2 of 3 totals") +
                      detail("cuttotal.mtx", ":3:10", ends)) +
           failed("value.mtx",
                  test::invalid_value("x", "value.mtx") +
                      detail("value.mtx", ":2:5", "row 'R', column 'B': " + not_a_number("x"))) +
           failed("point.mtx",
                  test::invalid_value(".5", "point.mtx") +
                      detail("point.mtx", ":2:6", "row 'R', column 'SUM': " + not_a_number(".5")) +
                      detail("point.mtx", ":2:5",
                             "'2.5' is read as the number 2 followed by '.5': values are whole "
                             "numbers separated by blanks or tabs")) +
           failed("grand.mtx",
                  test::invalid_value("99999999999", "grand.mtx") +
                      detail("grand.mtx", ":3:9",
                             "TOTAL row, column 'TOTAL': " + not_a_number("99999999999"))) +
           failed("rows.mtx", test::too_many_rows("rows.mtx") +
                                  detail("rows.mtx", ":312:1",
                                         "row 'R310' is data row 311; at most 310 data rows")) +
           failed("zero.mtx",
                  test::no_rows_or_columns("zero.mtx") +
                      detail("zero.mtx", ":2:1", "the TOTAL row comes before any data row")) +
           failed("one.mtx", test::no_rows_or_columns("one.mtx") +
                                 detail("one.mtx", ":1",
                                        "the column name line holds no response column, only "
                                        "the total column 'SUM'")) +
           failed("both.mtx",
                  test::no_rows_or_columns("both.mtx") +
                      detail("both.mtx", ":2",
                             "the column name line holds no response column, only the total "
                             "column 'SUM'") +
                      detail("both.mtx", ":3:2", "the TOTAL row comes before any data row")) +
           failed("DATA.pct",
                  test::would_replace("DATA.pct") +
                      detail("DATA.pct", "", "the percentage file DATA.pct is this matrix file")) +
           failed("bad.mtx",
                  test::totals_differ("bad.mtx") +
                      detail("bad.mtx", ":2:17",
                             "row 'R1': the counts add up to 2147483648, the row total says "
                             "-2147483648") +
                      detail("bad.mtx", ":3:8",
                             "row 'R2': the counts add up to 2, the row total says 3") +
                      detail("bad.mtx", ":4:7",
                             "column 'A': the counts add up to 2147483648, the TOTAL row says "
                             "-2147483648") +
                      detail("bad.mtx", ":4:21",
                             "the counts add up to 2147483650, the grand total says 5")) +
           "\n";
}

// Lines and columns are those of the text as read: CRs dropped (a CR alone
// joins its lines), blank lines counted, a tab one byte, a row name as the
// report shows it, the last token without a line end.
const Files layouts = {
    {"pos.mtx", test::dos("\n \nA\tB TOTAL\nLONG-ROW-NAME-OF-MORE-THAN-21 1 2 4\n\tR 1 1 3\n"
                          "TOTAL 2 3 6")},
    {"cr.mtx", "A B TOTAL\rR 1 2 3\nTOTAL 1 2 4\n"},
};

std::string layouts_explained() {
    return failed(
               "pos.mtx",
               test::totals_differ("pos.mtx") +
                   detail("pos.mtx", ":4:35",
                          "row 'LONG-ROW-NAME-OF-MORE': the counts add up to 3, the row total "
                          "says 4") +
                   detail("pos.mtx", ":5:8",
                          "row 'R': the counts add up to 2, the row total says 3") +
                   detail("pos.mtx", ":6:11", "the counts add up to 5, the grand total says 6")) +
           failed("cr.mtx",
                  test::short_of_values("cr.mtx") +
                      detail("cr.mtx", ":2:1", "the TOTAL row ends after 3 of 6 totals")) +
           "\n";
}

// The list is taken by value, so the shared argument lists stay as they are. The option has to go
// in front: after a file name it would be read as another file name.
std::vector<std::string> explained(std::vector<std::string> args) {
    args.insert(args.begin(), "--explain");
    return args;
}

std::vector<RunCase> explain_cases() {
    // good.pct holds an earlier report that a check must leave alone. X.pct is a matrix whose
    // percentage file would be itself: a normal run refuses such a file, as it does DATA.pct, but
    // a check passes it.
    const Files checked = {{"good.mtx", example}, {"good.pct", earlier}, {"X.pct", example}};
    // The one row adds up to 1 + 2 = 3 and the column totals are right, so only the grand total of
    // 4 is wrong. Changing that single number mends the file, which is what the hint line in the
    // expected output says.
    const Files bad_total = {{"bad.mtx", "A B TOTAL\nR 1 2 3\nTOTAL 1 2 4\n"}};
    // Where `after` equals `before`, the case also demands that nothing was written, replaced or
    // removed. The status is 0 when every file passes, 1 when some file failed, and 255 when the
    // command line itself ends the run, in which case no file is worked on.
    return {
        {.name = "EveryFailureSaysWhereAndWhy",
         .before = every_failure,
         .args = explained(every_failure_args),
         .err = every_failure_explained(),
         .out = "",
         .status = 1,
         .after = every_failure},
        {.name = "PositionsAreThoseOfTheTextAsRead",
         .before = layouts,
         .args = {"--explain", "pos.mtx", "cr.mtx"},
         .err = layouts_explained(),
         .out = "",
         .status = 1,
         .after = layouts},
        // A check reads every file to its end and writes nothing: no warning,
        // no percentage file, not even the same-file check.
        {.name = "ACheckTouchesNoFile",
         .before = test::with(checked, bad_total),
         .args = {"--check", "--explain", "good.mtx", "X.pct", "bad.mtx"},
         .err = test::working("good.mtx") + test::working("X.pct") +
                failed("bad.mtx",
                       test::totals_differ("bad.mtx") +
                           detail("bad.mtx", ":3:11",
                                  "the counts add up to 3, the grand total says 4") +
                           detail("bad.mtx", ":3:11",
                                  "TOTAL row, column 'TOTAL': 3 in place of 4 would make every "
                                  "total agree")) +
                "\n",
         .out = "",
         .status = 1,
         .after = test::with(checked, bad_total)},
        {.name = "ACheckThatPassesEndsWithZero",
         .before = checked,
         .args = {"--check", "--check", "good.mtx", "X.pct"},
         .err = test::working("good.mtx") + test::working("X.pct") + "\n",
         .out = "",
         .status = 0,
         .after = checked},
        {.name = "TheOptionsAfterAFileNameAreFileNames",
         .before = {{"good.mtx", example}},
         .args = {"good.mtx", "--explain", "--check"},
         .err = test::working("good.mtx") + test::cannot_open("--explain") + notice +
                test::cannot_open("--check") + notice + "\n",
         .out = "",
         .status = 1,
         .after = {{"good.mtx", example}, {"good.pct", test::example_report}}},
        {.name = "AnEmptyFileNameNamesNoFile",
         .before = {{"good.mtx", example}},
         .args = {"--explain", ""},
         .err = test::cannot_open("") + detail("", "", "No such file or directory") + notice + "\n",
         .out = "",
         .status = 1,
         .after = {{"good.mtx", example}}},
        {.name = "ADeviceIsNoMatrixFile",
         .before = {{"zero.mtx", "-> /dev/zero"}},
         .args = {"--explain", "zero.mtx"},
         .err = test::cannot_open("zero.mtx") + detail("zero.mtx", "", "a device, not a file") +
                notice + "\n",
         .out = "",
         .status = 1,
         .after = {{"zero.mtx", "-> /dev/zero"}},
         .unix_devices = true},
        {.name = "AnOptionThatOnlyBeginsLikeExplainIsIllegal",
         .before = {{"good.mtx", example}},
         .args = {"--explainx", "good.mtx"},
         .err = "\nIllegal command line argument." + test::usage_text,
         .out = "",
         .status = 255,
         .after = {{"good.mtx", example}}},
        {.name = "UsageTextAfterExplain",
         .before = {{"good.mtx", example}},
         .args = {"--explain", "-I", "good.mtx"},
         .err = test::usage_text,
         .out = "",
         .status = 255,
         .after = {{"good.mtx", example}}},
    };
}

// Holds no state of its own: it gives the suite its name and the type of its parameter.
class Explained : public testing::TestWithParam<RunCase> {};

TEST_P(Explained, LeavesExactly) {
    test::expect_whole_run(GetParam(), false);
}

// A second fixture type is needed because gtest builds a test's class from the suite and test
// names, so a second LeavesExactly under Explained would clash. The two suites run the same cases
// and differ only in the flag they pass on.
class ExplainedProgram : public testing::TestWithParam<RunCase> {};

TEST_P(ExplainedProgram, LeavesExactly) {
    test::expect_whole_run(GetParam(), true);
}

// A case added to explain_cases() runs in both suites. Names must be unique within an
// instantiation and made of letters, digits and underscores, or gtest rejects them.
INSTANTIATE_TEST_SUITE_P(Explain, Explained, testing::ValuesIn(explain_cases()),
                         test::NamedByField());
INSTANTIATE_TEST_SUITE_P(Explain, ExplainedProgram, testing::ValuesIn(explain_cases()),
                         test::NamedByField());

// Positions are counted as the text is read: however small the blocks it is
// read in, tokens and CR LF pairs that straddle their edges give the same
// lines.
TEST(Explain, PositionsDoNotDependOnTheBlocksOfTheInput) {
    test::ScratchDir dir;
    const Files files = test::with(every_failure, layouts);
    test::lay_out(dir, files);
    std::vector<std::string> args = explained(every_failure_args);
    // These two go last, in this order, to match layouts_explained() at the end of the expected
    // text.
    args.push_back("pos.mtx");
    args.push_back("cr.mtx");
    const std::string whole = test::run_in_process(dir.path(), args).err;
    // Two runs are joined into one here, so the line end that closes the first list is cut off and
    // the one from layouts_explained() closes the whole. This is an ASSERT because `whole` is the
    // yardstick for the loop: were it wrong, agreement with it would prove nothing.
    ASSERT_EQ(whole, every_failure_explained().substr(0, every_failure_explained().size() - 1) +
                         layouts_explained());
    // At 1 byte, each token longer than one character is split. The larger sizes move the block
    // edges across names, numbers and line ends.
    for (std::size_t block = 1; block <= 40; ++block) {
        SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
        const auto result = test::run_in_process(dir.path(), args, block);
        EXPECT_EQ(test::first_difference(result.err, whole), std::string::npos);
        // The first size that fails is enough, as the others would tend to repeat the same long
        // difference.
        if (HasFailure())
            break;
    }
    // All the runs shared this directory, and each file in it is refused, so no percentage file
    // may have appeared.
    EXPECT_EQ(test::snapshot(dir.path()), files);
}

// Read from a FIFO, a piece at a time, a file gives the same lines.
TEST(Explain, AMatrixFileReadFromAFifoGivesTheSameLines) {
    test::ScratchDir dir;
    // The same text as bad.mtx in every_failure, so that its expected block can be reused below.
    // Change the two together.
    const std::string bad =
        "A B TOTAL\nR1 2147483647 1 -2147483648\nR2 1 1 3\nTOTAL -2147483648 2 5\n";
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = {"--explain", "bad.mtx"};
    test::HeldRun held(dir.path(), "bad.mtx", launch);
    // The first 20 bytes end inside a number: ten for the name line, then "R1 2147483". The reader
    // must wait for the "647" and not take the piece for a whole value.
    held.feed(bad.substr(0, 20));
    const auto result = held.finish(bad.substr(20));
    EXPECT_EQ(result.status, 1);
    // bad.mtx is the last block of the list, so the text from its totals message to the end is the
    // rest of this run, closing line end included. The search starts past the working line, which
    // is therefore put back in front.
    EXPECT_EQ(result.err, test::working("bad.mtx") +
                              every_failure_explained().substr(
                                  every_failure_explained().find(test::totals_differ("bad.mtx"))));
    // Only the FIFO is left: the refused matrix got no percentage file.
    EXPECT_EQ(test::snapshot(dir.path()), (Files{{"bad.mtx", "<fifo>"}}));
}

// A refused file read from a FIFO is read on only as far as the bytes in
// hand: the run ends while the writer still holds the line open.
TEST(Explain, AFifoWhoseWriterHoldsTheFailedLineOpenIsNotWaitedFor) {
    test::ScratchDir dir;
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = {"--explain", "bad.mtx"};
    test::HeldRun held(dir.path(), "bad.mtx", launch);
    held.feed("A B TOTAL\nR 1 n/a 2 3");
    // A FIFO reports its end only once every writer has closed it. A run that went on to look for
    // the end of the line would block here.
    const auto result = held.wait_with_the_fifo_open();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              failed("bad.mtx",
                     test::invalid_value("n/a", "bad.mtx") +
                         detail("bad.mtx", ":2:5", "row 'R', column 'B': " + not_a_number("n/a"))) +
                  "\n");
    EXPECT_EQ(test::snapshot(dir.path()), (Files{{"bad.mtx", "<fifo>"}}));
}

// A hint is checked on the bytes read of a FIFO alone: where they cannot
// tell whether the change it names mends the file, it is left out.
TEST(Explain, AHintForAFifoIsCheckedOnTheBytesReadAlone) {
    // Row R2 has one value of its three.
    const std::string head = "A B TOTAL\nR1 1 2 3\nR2 4\nR3 1 1 2\n";
    const std::string failure =
        test::invalid_value("R3", "bad.mtx") +
        detail("bad.mtx", ":4:1", "row 'R2', column 'B': " + not_a_number("R3"));
    // This has a line but no column, since it concerns the row's line as a whole.
    const std::string hint = detail("bad.mtx", ":3", "row 'R2' has 1 value on its line, not 3");
    // The two rounds differ only in the TOTAL row, so that row alone decides whether the hint
    // appears.
    for (const bool total_row_fed : {false, true}) {
        SCOPED_TRACE(total_row_fed ? "the TOTAL row fed" : "the TOTAL row not yet fed");
        // Made anew for each round, as each needs its own FIFO named bad.mtx.
        test::ScratchDir dir;
        test::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"--check", "--explain", "bad.mtx"};
        test::HeldRun held(dir.path(), "bad.mtx", launch);
        held.feed(total_row_fed ? head + "TOTAL 6 4 8\n" : head);
        // The writer stays open in both rounds, so the hint cannot rest on having seen the end of
        // the input.
        const auto result = held.wait_with_the_fifo_open();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, failed("bad.mtx", failure + (total_row_fed ? hint : "")) + "\n");
    }
}

} // namespace
