// What a Windows program does that a Unix one does not: these run only when the
// tests run the Windows build (ROWSHARE_RUNNER set, see support.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "launch.h"
#include "messages.h"
#include "run_case.h"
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
// Under Wine a name that begins with a dot is hidden, which a wildcard leaves
// out, so the wildcard finds the look-alike with a letter before it.
TEST(WindowsProgram, ReadsTheFileNamedWhateverCharactersItsNameHolds) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    const std::string look_alike = "..\xef\xbc\x8fvictim";
    const std::string cjk = "\xe6\x95\xb0\xe6\x8d\xae";
    const std::string accented = "donn\xc3\xa9"
                                 "es";
    for (const std::string& given_stem : {look_alike, cjk, accented}) {
        for (const bool wildcard : {false, true}) {
            const std::string stem =
                wildcard && given_stem.starts_with('.') ? "x" + given_stem : given_stem;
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
// path handling drops them, before the percentage file's name is derived:
// the file read and the file written are those of the name without them.
TEST(WindowsProgram, TakesANameWithTrailingDotsOrBlanksAsWindowsDoes) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    const struct {
        std::string file, given, report;
    } cases[] = {{"DATA", "DATA.", "DATA.pct"},
                 {"DATA", "DATA ", "DATA.pct"},
                 {"DATA", "DATA..  .", "DATA.pct"},
                 {"survey.mtx", "survey.mtx.", "survey.pct"},
                 {"survey.mtx", "survey.mtx...", "survey.pct"}};
    for (const auto& [file, given, report] : cases) {
        SCOPED_TRACE("'" + given + "'");
        test::ScratchDir dir;
        test::write_file(dir / file, example);
        const auto result = test::run_binary(dir.path(), {given});
        EXPECT_EQ(result.err, test::working(given) + "\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(
            test::snapshot(dir.path()),
            (std::map<std::string, std::string>{{file, example}, {report, test::example_report}}));
    }
}

// A wildcard takes the names it matches by their long names alone (the
// system's search also matches short names, where *.mtx finds survey.mtx~
// as SURVEY~1.MTX, whose report would replace survey.pct), and leaves hidden
// entries out (a Unix dot file is hidden under Wine); a hidden file named in
// full is read.
TEST(WindowsProgram, AWildcardTakesOnlyTheLongNamesItMatches) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    const std::map<std::string, std::string> before = {{"survey.mtx", example},
                                                       {"survey.mtx~", "a backup"},
                                                       {"survey.mtx_2019", "last year's"},
                                                       {"SURVEY.MTXOLD", "older still"},
                                                       {".hidden.mtx", example}};
    test::write_files(dir.path(), before);
    const auto result = test::run_binary(dir.path(), {"*.mtx"});
    EXPECT_EQ(result.err, test::working("survey.mtx") + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::snapshot(dir.path()),
              test::with(before, {{"survey.pct", test::example_report}}));
    const auto named = test::run_binary(dir.path(), {".hidden.mtx"});
    EXPECT_EQ(named.err, test::working(".hidden.mtx") + "\n");
    EXPECT_EQ(named.status, 0);
    // Letter case does not matter, and *.* matches a name without a dot too.
    test::ScratchDir other;
    test::write_files(other.path(), {{"Upper.MTX", example}, {"plain", example}});
    const auto any_case = test::run_binary(other.path(), {"*.mtx", "p*.*"});
    EXPECT_EQ(any_case.err, test::working("Upper.MTX") + test::working("plain") + "\n");
}

// No Windows name holds * or ?: a quoted wildcard (as PowerShell and cmd's
// completion quote a path with a blank) is expanded all the same, and one
// that matches nothing stays as written.
TEST(WindowsProgram, AQuotedWildcardIsExpandedToo) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    fs::create_directory(dir / "My Data");
    test::write_file(dir / "My Data" / "a.mtx", example);
    const auto result = test::run_binary(dir.path(), {"My Data\\*.mtx", "My Data\\*.none"});
    EXPECT_EQ(result.err, test::working("My Data\\a.mtx") + test::cannot_open("My Data\\*.none") +
                              test::continue_notice + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"My Data", "<dir>"},
                                                  {"My Data/a.mtx", example},
                                                  {"My Data/a.pct", test::example_report}}));
}

// /? alone asks for the help, as of every Windows command; beside another
// argument it is a name.
TEST(WindowsProgram, SlashQuestionMarkAloneGivesTheHelp) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    const auto help = test::run_binary(dir.path(), {"/?"});
    EXPECT_EQ(help.out, test::help_text);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.status, 0);
    const auto named = test::run_binary(dir.path(), {"-p", "2", "/?"});
    EXPECT_EQ(named.err, test::cannot_open("/?") + test::continue_notice + "\n");
    EXPECT_EQ(named.status, 1);
}

// A file named by a whole path ("\\?\"), past the length limit of other
// paths, is read and its report written, as the same file named without
// the prefix.
TEST(WindowsProgram, AWholePathPastTheLengthLimitIsRead) {
    ONLY_FOR_WINDOWS_PROGRAMS();
    test::ScratchDir dir;
    fs::path deep = dir.path();
    for (int level = 0; level < 6; ++level)
        deep /= std::string(50, static_cast<char>('a' + level));
    fs::create_directories(deep);
    test::write_file(deep / "m.mtx", example);
    std::string windows_path = "Z:" + (deep / "m.mtx").string();
    std::replace(windows_path.begin(), windows_path.end(), '/', '\\');
    ASSERT_GT(windows_path.size(), 260u);
    for (const std::string& given : {"\\\\?\\" + windows_path, windows_path}) {
        SCOPED_TRACE(given);
        fs::remove(deep / "m.pct");
        const auto result = test::run_binary(dir.path(), {given});
        EXPECT_EQ(result.err, test::working(given) + "\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(test::read_file(deep / "m.pct"), test::example_report);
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
