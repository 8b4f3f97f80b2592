// What a Windows program does that a Unix one does not: these run only when the
// tests run the Windows build (ROWSHARE_RUNNER set, see support.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launch.h"
#include "messages.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string& example = test::example_matrix;
// Fed after the example, so that the program is still writing its report.
const std::string filler(3'000, 'n');

// The program started in `dir` on `given`, whose matrix file is the FIFO
// `fifo`, fed the example and the filler: returned once it holds its new
// percentage file open, or null (with a test failure) if it ended first.
std::unique_ptr<test::HeldRun> hold_writing(const fs::path& dir, const std::string& fifo,
                                            const std::string& given) {
    test::Launch launch;
    launch.cwd = dir;
    launch.args = {given};
    auto held = std::make_unique<test::HeldRun>(dir, fifo, launch);
    held->feed(example + filler);
    if (held->wait_for_output_file().empty())
        return nullptr;
    return held;
}

#define ONLY_FOR_WINDOWS_PROGRAMS()                                                                \
    if (!test::running_windows_programs())                                                         \
    GTEST_SKIP() << "only for the Windows build"

TEST(WindowsProgram, ExpandsWildcardsInItsArguments) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "b.mtx", example);
    test::write_file(dir / "a.mtx", example);
    test::write_file(dir / "c.txt", example);
    const auto result = test::run_binary(dir.path(), {"*.mtx"}); // quoted: no shell expands it
    EXPECT_EQ(result.status, 0) << result.err;
    // In the order of their names, whatever order the directory lists them in.
    EXPECT_EQ(result.err, test::working("a.mtx") + test::working("b.mtx") + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"a.mtx", example},
                                                  {"b.mtx", example},
                                                  {"c.txt", example},
                                                  {"a.pct", test::example_report},
                                                  {"b.pct", test::example_report}}));
}

// A name is the name on disk, whatever characters it holds: given as it is,
// or found by a wildcard. "..\uff0fvictim.mtx" holds a fullwidth solidus, no
// separator: it is a file of this directory, and ../victim.mtx is not read.
TEST(WindowsProgram, ReadsTheFileNamedWhateverCharactersItsNameHolds) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    const std::string look_alike = "..\xef\xbc\x8fvictim";
    const std::string cjk = "\xe6\x95\xb0\xe6\x8d\xae";
    const std::string accented = "donn\xc3\xa9"
                                 "es";
    for (const std::string& stem : {look_alike, cjk, accented}) {
        for (const bool wildcard : {false, true}) {
            SCOPED_TRACE(stem + (wildcard ? " by a wildcard" : " as given"));
            test::ScratchDir dir;
            fs::create_directory(dir / "batch");
            test::write_file(dir / "victim.mtx", "not a matrix file");
            test::write_file(dir / "batch" / (stem + ".mtx"), example);
            const fs::path batch = dir / "batch";
            const auto result = test::run_binary(batch, {wildcard ? "*.mtx" : stem + ".mtx"});
            EXPECT_EQ(result.err, test::working(stem + ".mtx") + "\n");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(test::snapshot(dir.path()),
                      (std::map<std::string, std::string>{
                          {"victim.mtx", "not a matrix file"},
                          {"batch", "<dir>"},
                          {"batch/" + stem + ".mtx", example},
                          {"batch/" + stem + ".pct", test::example_report}}));
        }
    }
}

// Trailing dots and blanks are dropped from a name as every Windows program's
// path handling drops them, for the matrix file and the percentage file alike.
TEST(WindowsProgram, TakesANameWithTrailingDotsOrBlanksAsWindowsDoes) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    const struct {
        std::string given, report;
    } cases[] = {{"DATA.", "DATA.pct"}, {"DATA ", "DATA .pct"}, {"DATA..  .", "DATA..  .pct"}};
    for (const auto& [given, report] : cases) {
        SCOPED_TRACE("'" + given + "'");
        test::ScratchDir dir;
        test::write_file(dir / "DATA", example);
        const auto result = test::run_binary(dir.path(), {given});
        EXPECT_EQ(result.err, test::working(given) + "\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{{"DATA", example},
                                                      {report, test::example_report}}));
    }
}

TEST(WindowsProgram, TakesBackslashesAsDirectorySeparators) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    fs::create_directory(dir / "run.1");
    test::write_file(dir / "run.1/data", example);
    const auto result = test::run_binary(dir.path(), {"run.1\\data"});
    EXPECT_EQ(result.err, test::working("run.1\\data") + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"run.1", "<dir>"},
                                                  {"run.1/data", example},
                                                  {"run.1/data.pct", test::example_report}}));
}

TEST(WindowsProgram, KnowsAPercentageFileNamedInOtherLettersIsTheMatrixFile) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "DATA.PCT", example);
    const auto result = test::run_binary(dir.path(), {"DATA.PCT"});
    EXPECT_EQ(result.err, test::working("DATA.PCT") + test::would_replace("DATA.PCT") +
                              test::continue_notice + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"DATA.PCT", example}}));
}

// The directory of the file in hand is held: another Windows program cannot
// rename it meanwhile, and the percentage file goes where the matrix file is.
TEST(WindowsProgram, TheDirectoryOfTheFileInHandCannotBeRenamed) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    for (const bool pct_existed : {false, true}) {
        SCOPED_TRACE(pct_existed ? "replacing" : "new");
        test::ScratchDir dir;
        fs::create_directory(dir / "work");
        if (pct_existed)
            test::write_file(dir / "work/m.pct", test::earlier_report);
        const auto held = hold_writing(dir.path(), "work/m.mtx", "work\\m.mtx");
        ASSERT_NE(held, nullptr);
        const auto renamed = test::run_program("rowshare_rename", dir.path(), {"work", "moved"});
        EXPECT_EQ(renamed.status, 1);
        const auto result = held->finish();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, test::working("work\\m.mtx") + "\n");
        EXPECT_EQ(result.out, pct_existed ? test::replacing("work\\m.pct") : "");
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{
                      {"work", "<dir>"},
                      {"work/m.mtx", "<fifo>"},
                      {"work/m.pct", test::example_report_going_on_with(filler)}}));
    }
}

// A link at the percentage file's name, which Windows may show as a plain
// file (a Unix link under Wine), is replaced by a new file: its target, here
// or in another directory, is never opened for writing nor changed.
TEST(WindowsProgram, ALinkIsReplacedAndItsTargetLeftAsItWas) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    fs::create_directory(dir / "work");
    fs::create_directory(dir / "elsewhere");
    test::write_file(dir / "work/a.mtx", example);
    test::write_file(dir / "work/b.mtx", example);
    test::write_file(dir / "work/here", "a target in this directory");
    test::write_file(dir / "elsewhere/there", "a target in another directory");
    fs::create_symlink("here", dir / "work/a.pct");
    fs::create_symlink("../elsewhere/there", dir / "work/b.pct");
    const auto result = test::run_binary(dir / "work", {"a.mtx", "b.mtx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, test::working("a.mtx") + test::working("b.mtx") + "\n");
    EXPECT_EQ(result.out, test::replacing("a.pct") + test::replacing("b.pct"));
    EXPECT_EQ(
        test::snapshot(dir.path()),
        (std::map<std::string, std::string>{{"work", "<dir>"},
                                            {"elsewhere", "<dir>"},
                                            {"work/a.mtx", example},
                                            {"work/b.mtx", example},
                                            {"work/a.pct", test::example_report},
                                            {"work/b.pct", test::example_report},
                                            {"work/here", "a target in this directory"},
                                            {"elsewhere/there", "a target in another directory"}}));
}

// An entry that takes the place of the one examined while the report is
// written is examined in its turn just before the rename: a read-only file is
// left alone with the write message; a link is replaced, its target left as
// it was (the first entry, a file of the user's own, would have been replaced
// through, and so its target lost).
TEST(WindowsProgram, AnEntryThatReplacesTheExaminedOneIsExaminedInItsTurn) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a read-only file");
        test::ScratchDir dir;
        test::write_file(dir / "m.pct", test::earlier_report);
        const auto held = hold_writing(dir.path(), "m.mtx", "m.mtx");
        ASSERT_NE(held, nullptr);
        if (link) {
            test::write_file(dir / "target", "the link's target");
            fs::create_symlink("target", dir / "swapped");
        } else {
            test::write_file(dir / "swapped", "a read-only file");
            fs::permissions(dir / "swapped", fs::perms(0444), fs::perm_options::replace);
        }
        fs::rename(dir / "swapped", dir / "m.pct");
        const auto result = held->finish();
        EXPECT_EQ(result.out, test::replacing("m.pct"));
        if (link) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, test::working("m.mtx") + "\n");
            EXPECT_EQ(test::snapshot(dir.path()),
                      (std::map<std::string, std::string>{
                          {"m.mtx", "<fifo>"},
                          {"m.pct", test::example_report_going_on_with(filler)},
                          {"target", "the link's target"}}));
            continue;
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, test::working("m.mtx") +
                                  test::cannot_write("m.pct", "m.mtx", "Permission denied") +
                                  test::continue_notice + "\n");
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{{"m.mtx", "<fifo>"},
                                                      {"m.pct", "a read-only file"}}));
    }
}

} // namespace
