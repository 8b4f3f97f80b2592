// The bundled examples give the percentage files shipped beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace fs = std::filesystem;

TEST(Examples, GiveTheirExpectedPercentageFiles) {
    test::ScratchDir dir;
    for (const char* name : {"survey.mtx", "notes.mtx", "bad_total.mtx"})
        fs::copy_file(test::examples_directory() / name, dir / name);
    const auto result = test::run_binary(dir.path(), {"survey.mtx", "notes.mtx", "bad_total.mtx"});
    EXPECT_EQ(result.err, "\nWorking on file: survey.mtx\nWorking on file: notes.mtx"
                          "\nWorking on file: bad_total.mtx"
                          "\nERROR: Recalculated and input totals are not equal for matrix file: "
                          "bad_total.mtx\nWill try to analyze any further matrix files\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::read_file(dir / "survey.pct"),
              test::read_file(test::examples_directory() / "expected/survey.pct"));
    EXPECT_EQ(test::read_file(dir / "notes.pct"),
              test::read_file(test::examples_directory() / "expected/notes.pct"));
    EXPECT_FALSE(fs::exists(dir / "bad_total.pct"));
}
