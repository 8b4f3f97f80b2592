// At a terminal, a run that met a file failing in its reading or its totals,
// without --explain, ends by naming --explain; a run over two files or more
// ends, before that, with how many were converted and which failed; nowhere
// else. And no byte of a file name or of a matrix file reaches a terminal as
// a command to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "launch.h"
#include "message.h"
#include "messages.h"
#include "run_case.h"
#include "support.h"

namespace {

const std::string explain_line =
    "\nrowshare --check --explain FILE... says where each file is wrong and what would "
    "mend it";
// The row and column totals agree with the counts; only the grand total is wrong, 4 where 1 + 2
// gives 3.
const std::string bad_totals = "A B TOTAL\nR 1 2 3\nTOTAL 1 2 4\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    test::Stream err;
    std::string expected_err;
};

// GoogleTest finds this through the namespace of its argument, so it must stay beside Case; a
// failing case is then shown by its name.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AtATerminal : public testing::TestWithParam<Case> {};

// A run of the built program over a good, a bad and a cut-short file, its
// error stream `err`.
test::RunResult run_over_three_files(const std::vector<std::string>& args, test::Stream err) {
    test::ScratchDir dir;
    test::lay_out(dir, {{"bad.mtx", bad_totals},
                        {"cut.mtx", "A B TOTAL\nR 1 2"},
                        {"good.mtx", test::example_matrix}});
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = args;
    launch.err = err;
    return test::launch(launch);
}

TEST_P(AtATerminal, TheRunNamesExplainOnlyWhereItHelps) {
    ONLY_FOR_LINUX_PROGRAMS();
    const Case& c = GetParam();
    const test::RunResult result = run_over_three_files(c.args, c.err);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(result.status, 1);
}

// The notice has to stay last: the case with --explain cuts it off by its length to put the detail
// lines in front of it.
const std::string bad_refused =
    test::working("bad.mtx") + test::totals_differ("bad.mtx") + test::continue_notice;

INSTANTIATE_TEST_SUITE_P(
    Runs, AtATerminal,
    testing::Values(
        Case{"AFileWithWrongTotals",
             {"good.mtx", "bad.mtx"},
             test::Stream::terminal,
             test::working("good.mtx") + bad_refused +
                 "\n1 of 2 matrix files converted; failed: bad.mtx" + explain_line + "\n"},
        Case{"AFileCutShortOnceForTheRun",
             {"cut.mtx", "bad.mtx"},
             test::Stream::terminal,
             test::working("cut.mtx") + test::short_of_values("cut.mtx") + test::continue_notice +
                 bad_refused + "\n0 of 2 matrix files converted; failed: cut.mtx, bad.mtx" +
                 explain_line + "\n"},
        Case{"NotForAFileThatCannotBeOpened",
             {"missing.mtx"},
             test::Stream::terminal,
             test::cannot_open("missing.mtx") + test::continue_notice + "\n"},
        Case{"NotWithExplain",
             {"--explain", "bad.mtx"},
             test::Stream::terminal,
             bad_refused.substr(0, bad_refused.size() - test::continue_notice.size()) +
                 "\nbad.mtx:3:11: the counts add up to 3, the grand total says 4"
                 "\nbad.mtx:3:11: TOTAL row, column 'TOTAL': 3 in place of 4 would make "
                 "every total agree" +
                 test::continue_notice + "\n"},
        Case{"NotWhenTheErrorStreamIsAFile",
             {"good.mtx", "bad.mtx"},
             test::Stream::captured,
             test::working("good.mtx") + bad_refused + "\n"}),
    test::NamedByField());

// The summary of a run over two files or more, at a terminal: how many were
// converted (or passed the check), and the first ten that failed, as given.
struct SummaryCase {
    const char* name;
    std::vector<std::string> args;
    std::string expected_end; // what follows the messages of the last file
    int status;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class RunSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(RunSummary, EndsTheRunAtATerminal) {
    ONLY_FOR_LINUX_PROGRAMS();
    const SummaryCase& c = GetParam();
    const test::RunResult result = run_over_three_files(c.args, test::Stream::terminal);
    ASSERT_GE(result.err.size(), c.expected_end.size());
    EXPECT_EQ(result.err.substr(result.err.size() - c.expected_end.size()), c.expected_end);
    EXPECT_EQ(result.err.find(" matrix files "), result.err.rfind(" matrix files "))
        << "one summary";
    EXPECT_EQ(result.status, c.status);
}

std::vector<std::string> missing_files(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("m" + std::to_string(i) + ".mtx");
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunSummary,
    testing::Values(
        SummaryCase{"EveryFileConverted",
                    {"good.mtx", "good.mtx"},
                    test::working("good.mtx") + "\n2 of 2 matrix files converted\n",
                    0},
        SummaryCase{"WithCheckTheFilesPassTheCheck",
                    {"--check", "bad.mtx", "good.mtx"},
                    test::working("good.mtx") +
                        "\n1 of 2 matrix files passed the check; failed: bad.mtx" + explain_line +
                        "\n",
                    1},
        SummaryCase{"TheFirstTenFailedAreNamedAndTheRestCounted", missing_files(12),
                    test::continue_notice +
                        "\n0 of 12 matrix files converted; failed: m1.mtx, m2.mtx, m3.mtx, "
                        "m4.mtx, m5.mtx, m6.mtx, m7.mtx, m8.mtx, m9.mtx, m10.mtx and 2 more\n",
                    1},
        SummaryCase{"NoneForOneFile",
                    {"bad.mtx"},
                    test::totals_differ("bad.mtx") + test::continue_notice + explain_line + "\n",
                    1}),
    test::NamedByField());

// Names and words with bytes a terminal takes as commands: an escape
// sequence, a bell, a C1 control in UTF-8 (C2 9B) and alone (9B), DEL; é and
// ā (C4 81) are text.
const std::string odd_name = "v\x1b]0;x\x07.mtx";
const std::string odd_name_shown = "v\\x1B]0;x\\x07.mtx";
const std::string replaced_name = "w\x7f\xc4\x81.mtx";
const test::Files odd_files = {{odd_name, "A \x1b[1AB TOTAL\nR 1 \xc2\x9b"
                                          "2J\x9b\xc3\xa9 2\nTOTAL 1 0 1\n"},
                               {"d.mtx", "Y\x1b[2K N Y\x1b[2K TOTAL\n"},
                               {replaced_name, test::example_matrix},
                               {"w\x7f\xc4\x81.pct", "an earlier report"}};
const std::vector<std::string> odd_args = {odd_name, "d.mtx", replaced_name};

// The messages of the run over odd_args, the words and names as shown.
std::string odd_messages(const std::string& name, const std::string& token,
                         const std::string& duplicate, const std::string& replaced) {
    return test::failed(name, test::invalid_value(token, name)) +
           test::failed("d.mtx",
                        test::duplicate_name(duplicate, 3) + test::loading_failed("d.mtx")) +
           test::working(replaced);
}

test::RunResult run_over_odd_names(test::Stream err, test::Stream out,
                                   std::vector<std::string> args = odd_args) {
    test::ScratchDir dir;
    test::lay_out(dir, odd_files);
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = std::move(args);
    launch.err = err;
    launch.out = out;
    return test::launch(launch);
}

TEST(AtATerminal, NamesAndWordsOfFilesAreShownEscaped) {
    ONLY_FOR_LINUX_PROGRAMS();
    const test::RunResult result =
        run_over_odd_names(test::Stream::terminal, test::Stream::captured);
    EXPECT_EQ(result.err, odd_messages(odd_name_shown, "\\xC2\\x9B2J\\x9B\xc3\xa9", "Y\\x1B[2K",
                                       "w\\x7F\xc4\x81.mtx") +
                              "\n1 of 3 matrix files converted; failed: " + odd_name_shown +
                              ", d.mtx" + explain_line + "\n");
    EXPECT_EQ(result.out, test::replacing("w\x7f\xc4\x81.pct"));
    EXPECT_EQ(result.status, 1);
}

TEST(AtATerminal, TheReplacementWarningAtATerminalShowsItsNameEscaped) {
    ONLY_FOR_LINUX_PROGRAMS();
    const test::RunResult result =
        run_over_odd_names(test::Stream::captured, test::Stream::terminal);
    EXPECT_EQ(result.err, odd_messages(odd_name,
                                       "\xc2\x9b"
                                       "2J\x9b\xc3\xa9",
                                       "Y\x1b[2K", replaced_name) +
                              "\n");
    EXPECT_EQ(result.out, test::replacing("w\\x7F\xc4\x81.pct"));
    EXPECT_EQ(result.status, 1);
}

// The lines --explain adds are escaped wherever they go; the messages stay
// as they are where the stream is no terminal.
TEST(OutsideWords, WhatExplainAddsIsEscapedEverywhere) {
    ONLY_FOR_LINUX_PROGRAMS();
    std::vector<std::string> args = odd_args;
    args.insert(args.begin(), "--explain");
    const test::RunResult result =
        run_over_odd_names(test::Stream::captured, test::Stream::captured, args);
    const std::string token = "\xc2\x9b"
                              "2J\x9b\xc3\xa9";
    EXPECT_EQ(
        result.err,
        test::working(odd_name) + test::invalid_value(token, odd_name) + "\n" + odd_name_shown +
            ":2:5: row 'R', column '\\x1B[1AB': '\\xC2\\x9B2J\\x9B\xc3\xa9' is not a whole number "
            "from -2147483648 to 2147483647" +
            test::continue_notice + test::working("d.mtx") + test::duplicate_name("Y\x1b[2K", 3) +
            test::loading_failed("d.mtx") + "\nd.mtx:1:9: column 3 repeats the name of column 1" +
            test::continue_notice + test::working(replaced_name) + "\n");
    EXPECT_EQ(result.status, 1);
}

// Which bytes are escaped: controls, DEL and C1 controls, however they are
// written; text, in UTF-8 or not, stays.
TEST(OutsideWords, OnlyWhatATerminalTakesAsACommandIsEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain \\ text\twith a tab", "plain \\ text\twith a tab"},
        {"\n\r\x1b\x01\x1f\x7f", "\\x0A\\x0D\\x1B\\x01\\x1F\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"},                     // U+0080, U+009F
        {"\xc2\xa0\xc3\xa9\xc4\x81", "\xc2\xa0\xc3\xa9\xc4\x81"},         // U+00A0, é, ā
        {"\xe2\x80\x9c\xf0\x9f\x98\x80", "\xe2\x80\x9c\xf0\x9f\x98\x80"}, // “ and an emoji
        {"\x9b\x80", "\\x9B\\x80"},                                       // no lead byte
        {"\xc0\x80", "\xc0\\x80"},                                        // overlong
        {"\xe0\x80\x9b", "\xe0\\x80\\x9B"},                               // overlong
        {"\xed\xa0\x80", "\xed\xa0\\x80"},                                // a surrogate
        {"\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},                      // past U+10FFFF
        {"\xc2", "\xc2"},                                                 // cut short
        {"\xe2\x80", "\xe2\\x80"},
        {"\xff\xfe", "\xff\xfe"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(rowshare::escaped_for_terminal(text), shown) << test::visible(text, 40);
        EXPECT_EQ(rowshare::escaped_for_terminal(shown), shown) << "escaped twice";
    }
}

} // namespace
