// At a terminal, a run that met a file failing in its reading or its totals,
// without --explain, ends by naming --explain; nowhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "launch.h"
#include "messages.h"
#include "run_case.h"
#include "support.h"

namespace {

const std::string explain_line =
    "\nrowshare --check --explain FILE... says where each file is wrong and what would "
    "mend it";
const std::string bad_totals = "A B TOTAL\nR 1 2 3\nTOTAL 1 2 4\n";

struct Case {
    const char* name;
    std::vector<std::string> args;
    test::Stream err;
    std::string expected_err;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class AtATerminal : public testing::TestWithParam<Case> {};

TEST_P(AtATerminal, TheRunNamesExplainOnlyWhereItHelps) {
    ONLY_FOR_LINUX_PROGRAMS();
    const Case& c = GetParam();
    test::ScratchDir dir;
    const test::Files files = {{"bad.mtx", bad_totals},
                               {"cut.mtx", "A B TOTAL\nR 1 2"},
                               {"good.mtx", test::example_matrix}};
    test::lay_out(dir, files);
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = c.args;
    launch.err = c.err;
    const test::RunResult result = test::launch(launch);
    EXPECT_EQ(result.err, c.expected_err);
    EXPECT_EQ(result.status, 1);
}

const std::string bad_refused =
    test::working("bad.mtx") + test::totals_differ("bad.mtx") + test::continue_notice;

INSTANTIATE_TEST_SUITE_P(
    Runs, AtATerminal,
    testing::Values(Case{"AFileWithWrongTotals",
                         {"good.mtx", "bad.mtx"},
                         test::Stream::terminal,
                         test::working("good.mtx") + bad_refused + explain_line + "\n"},
                    Case{"AFileCutShortOnceForTheRun",
                         {"cut.mtx", "bad.mtx"},
                         test::Stream::terminal,
                         test::working("cut.mtx") + test::short_of_values("cut.mtx") +
                             test::continue_notice + bad_refused + explain_line + "\n"},
                    Case{"NotForAFileThatCannotBeOpened",
                         {"missing.mtx"},
                         test::Stream::terminal,
                         test::cannot_open("missing.mtx") + test::continue_notice + "\n"},
                    Case{
                        "NotWithExplain",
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

} // namespace
