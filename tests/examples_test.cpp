// The bundled examples give the percentage files and CSV reports shipped
// beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "messages.h"
#include "support.h"

namespace fs = std::filesystem;

// The run covers all three files although bad_total.mtx fails, and that one failure sets the
// status to 1. Comparing the whole directory also catches a file too many or an altered input.
TEST(Examples, GiveTheirExpectedPercentageFiles) {
    test::ScratchDir dir;
    for (const char* name : {"survey.mtx", "notes.mtx", "bad_total.mtx"})
        fs::copy_file(test::examples_directory() / name, dir / name);
    const auto result = test::run_binary(dir.path(), {"survey.mtx", "notes.mtx", "bad_total.mtx"});
    // The notice follows the last file here, and a single line end closes the run.
    EXPECT_EQ(result.err, test::working("survey.mtx") + test::working("notes.mtx") +
                              test::working("bad_total.mtx") +
                              test::totals_differ("bad_total.mtx") + test::continue_notice + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::map<std::string, std::string> expected;
    for (const char* name : {"survey.mtx", "notes.mtx", "bad_total.mtx"})
        expected[name] = test::read_file(test::examples_directory() / name);
    // bad_total has no entry here, so a percentage file written for it would fail the comparison
    // below.
    for (const char* name : {"survey.pct", "notes.pct"})
        expected[name] = test::read_file(test::examples_directory() / "expected" / name);
    EXPECT_EQ(test::snapshot(dir.path()), expected);
}

TEST(Examples, GiveTheirExpectedCsvReports) {
    test::ScratchDir dir;
    for (const char* name : {"survey.mtx", "notes.mtx"})
        fs::copy_file(test::examples_directory() / name, dir / name);
    // With bad_total.mtx left out nothing is refused, so the status must be 0.
    const auto result = test::run_binary(dir.path(), {"--csv", "survey.mtx", "notes.mtx"});
    EXPECT_EQ(result.err, test::working("survey.mtx") + test::working("notes.mtx") + "\n");
    EXPECT_EQ(result.status, 0);
    std::map<std::string, std::string> expected;
    for (const char* name : {"survey.mtx", "notes.mtx"})
        expected[name] = test::read_file(test::examples_directory() / name);
    for (const char* name : {"survey.csv", "notes.csv"})
        expected[name] = test::read_file(test::examples_directory() / "expected" / name);
    // Only the matrices and their .csv files are expected: a .pct file written beside them would
    // fail the test.
    EXPECT_EQ(test::snapshot(dir.path()), expected);
}
