// Faults met by the built program: outputs that cannot be written, files that
// would overwrite their own matrix file, memory running out, descriptor limits
// and a program killed in the middle of a file.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "case_names.h"
#include "failing_allocator.h"
#include "launch.h"
#include "messages.h"
#include "support.h"

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

namespace {

using test::cannot_write;
using test::example_report;
using test::replacing;
using test::working;
const std::string& notice = test::continue_notice;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;

// Runs the program on a matrix file whose percentage file cannot be written,
// then on a good one, and checks messages and every file left behind.
void expect_write_refused(const fs::path& dir, const std::string& matrix, const std::string& pct,
                          const std::string& reason, bool pct_existed, const Files& before) {
    const auto result = test::run_binary(dir, {matrix, "next.mtx"});
    EXPECT_EQ(result.err, working(matrix) + cannot_write(pct, matrix, reason) + notice +
                              working("next.mtx") + "\n");
    EXPECT_EQ(result.out, pct_existed ? replacing(pct) : "");
    EXPECT_EQ(result.status, 1);
    Files after = before;
    after["next.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir), after);
}

TEST(Fault, ADirectoryOfThePercentageFileName) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "next.mtx", example);
    fs::create_directory(dir / "m.pct");
    test::write_file(dir / "m.pct/inside", earlier);
    expect_write_refused(
        dir.path(), "m.mtx", "m.pct", "Is a directory", true,
        {{"m.mtx", example}, {"next.mtx", example}, {"m.pct", "<dir>"}, {"m.pct/inside", earlier}});
}

TEST(Fault, AReadOnlyDirectoryOrFile) {
    if (test::running_as_root())
        GTEST_SKIP() << "running as root, for whom nothing is read-only: permission cases skipped";
    test::ScratchDir dir;
    test::write_file(dir / "next.mtx", example);
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "m.pct", earlier);
    fs::permissions(dir / "m.pct", fs::perms(0444), fs::perm_options::replace);
    expect_write_refused(dir.path(), "m.mtx", "m.pct", "Permission denied", true,
                         {{"m.mtx", example}, {"next.mtx", example}, {"m.pct", earlier}});

    test::ScratchDir outer;
    fs::create_directory(outer / "ro");
    test::write_file(outer / "ro/m.mtx", example);
    test::write_file(outer / "ro/m.pct", earlier);
    test::write_file(outer / "next.mtx", example);
    fs::permissions(outer / "ro", fs::perms(0555), fs::perm_options::replace);
    expect_write_refused(
        outer.path(), "ro/m.mtx", "ro/m.pct", "Permission denied", true,
        {{"ro", "<dir>"}, {"ro/m.mtx", example}, {"ro/m.pct", earlier}, {"next.mtx", example}});
}

// A small file system of its own, mounted for the test where that is allowed.
class SmallFileSystem {
  public:
    explicit SmallFileSystem(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        mounted_ =
            test::running_as_root() &&
            std::system(
                ("mount -t tmpfs -o size=1m tmpfs '" + at_.string() + "' 2>/dev/null").c_str()) ==
                0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            std::system(("umount '" + at_.string() + "'").c_str());
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

std::string with_trailing_text(std::size_t bytes) {
    return "A TOTAL\nR 1 1\nTOTAL 1 1\n" + std::string(bytes, 'x') + "\n";
}

TEST(Fault, AFullDisk) {
    // 600 KB of matrix file cannot be copied into the 1 MB file system beside
    // itself, whether the percentage file is new or replaces an earlier one.
    const std::string big = with_trailing_text(600'000);
    for (const bool pct_existed : {true, false}) {
        test::ScratchDir scratch;
        SmallFileSystem disk(scratch / "disk");
        if (!disk.mounted())
            GTEST_SKIP() << "no small file system can be mounted here (needs root): full disk "
                            "skipped";
        const fs::path dir = scratch / "disk";
        Files before = {{"m.mtx", big}, {"next.mtx", example}};
        if (pct_existed)
            before["m.pct"] = earlier;
        for (const auto& [name, bytes] : before)
            test::write_file(dir / name, bytes);
        expect_write_refused(dir, "m.mtx", "m.pct", "No space left on device", pct_existed, before);
    }
}

TEST(Fault, AWriteErrorFromTheFileSizeLimit) {
    if (test::running_windows_programs())
        GTEST_SKIP() << "a file size limit is a Unix notion";
    // Writing past the limit fails as on a full disk: the signal it raises
    // does not end the run.
    const std::string big = with_trailing_text(300'000);
    for (const bool pct_existed : {true, false}) {
        test::ScratchDir dir;
        Files before = {{"m.mtx", big}, {"next.mtx", example}};
        if (pct_existed)
            before["m.pct"] = earlier;
        for (const auto& [name, bytes] : before)
            test::write_file(dir / name, bytes);
        const auto result = test::run_binary(dir.path(), {"m.mtx", "next.mtx"}, "ulimit -f 256;");
        EXPECT_EQ(result.err, working("m.mtx") + cannot_write("m.pct", "m.mtx", "File too large") +
                                  notice + working("next.mtx") + "\n");
        EXPECT_EQ(result.out, pct_existed ? replacing("m.pct") : "");
        EXPECT_EQ(result.status, 1);
        Files after = before;
        after["next.pct"] = example_report;
        EXPECT_EQ(test::snapshot(dir.path()), after);
    }
}

TEST(Fault, APercentageFileThatWouldBeTheMatrixFile) {
    test::ScratchDir dir;
    const Files before = {{"DATA.pct", example}, {"m.mtx", example}, {"m.pct", "-> m.mtx"}};
    test::write_file(dir / "DATA.pct", example);
    test::write_file(dir / "m.mtx", example);
    fs::create_symlink("m.mtx", dir / "m.pct");
    const auto result = test::run_binary(dir.path(), {"DATA.pct", "m.mtx"});
    EXPECT_EQ(result.err,
              working("DATA.pct") + "\nERROR: Percentage file would replace matrix file: DATA.pct" +
                  notice + working("m.mtx") +
                  "\nERROR: Percentage file would replace matrix file: m.mtx" + notice + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

class ProgramOutOfMemory : public testing::TestWithParam<test::AllocationCase> {};

TEST_P(ProgramOutOfMemory, EndsTheRunWithItsStatusAndKeepsTheEarlierReport) {
    test::ScratchDir dir;
    const Files before = {
        {"a.mtx", example}, {"m.mtx", example}, {"m.pct", earlier}, {"z.mtx", example}};
    for (const auto& [name, bytes] : before)
        test::write_file(dir / name, bytes);
    // a.mtx takes 1 + 2 allocations; the count goes on into m.mtx.
    const auto result = test::run_program(
        ROWSHARE_FAULT_BINARY, dir.path(), {"a.mtx", "m.mtx", "z.mtx"},
        "ROWSHARE_FAIL_ALLOCATION=" + std::to_string(3 + GetParam().failing_allocation));
    EXPECT_EQ(result.status, GetParam().status);
    EXPECT_EQ(result.err,
              working("a.mtx") + working("m.mtx") + "\nERROR in allocating matrix of doubles");
    EXPECT_EQ(result.out, replacing("m.pct"));
    Files after = before;
    after["a.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir.path()), after);
}

INSTANTIATE_TEST_SUITE_P(Allocations, ProgramOutOfMemory,
                         testing::Values(test::AllocationCase{1, 155}, test::AllocationCase{2, 154},
                                         test::AllocationCase{3, 154}),
                         test::NamedAfterPrint());

TEST(Fault, FiveThousandFilesUnderADescriptorLimit) {
    test::ScratchDir dir;
    struct Kind {
        std::string bytes; // empty: no such file; "<dir>": a directory
        std::string message;
    };
    const std::vector<Kind> bad = {
        {"", "\nERROR: Cannot open matrix file: "},
        {"<dir>", "\nERROR: Cannot open matrix file: "},
        {"A A TOTAL\n", "\nDuplicate stimulus name 'A' in column 2 of matrix column file"
                        "\nERROR in loading column names from matrix file: "},
        {std::string(700, 'L') + "\n", "\nLine of matrix column names longer than 683 characters"
                                       "\nERROR in loading column names from matrix file: "},
        {"A TOTAL\nR 1\n", "\nERROR: Insufficient values in matrix file: "},
        {"A TOTAL\nR x 1\n", "\nERROR: Invalid value 'x' in matrix file: "},
        {"A TOTAL\nTOTAL 0 0\n",
         "\nERROR: Row or column counts not bigger than 0 for matrix file: "},
        {"A TOTAL\nR 1 1\nTOTAL 1 2\n",
         "\nERROR: Recalculated and input totals are not equal for matrix file: "},
    };
    std::vector<std::string> args;
    std::vector<std::string> good;
    std::string expected;
    // A Windows command line holds at most 32,767 characters: fewer names there.
    const int files = test::running_windows_programs() ? 2400 : 5000;
    for (int i = 0; i < files; ++i) {
        const std::string name = "f" + std::to_string(i) + ".mtx";
        args.push_back(name);
        if (i % 3 != 2) {
            test::write_file(dir / name, example);
            good.push_back("f" + std::to_string(i) + ".pct");
            expected += working(name);
            continue;
        }
        const Kind& kind = bad[(i / 3) % bad.size()];
        if (kind.bytes == "<dir>")
            fs::create_directory(dir / name);
        else if (!kind.bytes.empty())
            test::write_file(dir / name, kind.bytes);
        if (!kind.message.starts_with("\nERROR: Cannot open"))
            expected += working(name);
        expected += kind.message + name + notice;
    }
    // Descriptor limits are a Unix notion (and Wine itself needs descriptors).
    const auto result =
        test::run_binary(dir.path(), args, test::running_windows_programs() ? "" : "ulimit -n 32;");
    EXPECT_EQ(result.err, expected + "\n");
    EXPECT_EQ(result.status, 1);
    std::size_t converted = 0;
    for (const auto& name : good)
        converted += fs::exists(dir / name) && test::read_file(dir / name) == example_report;
    EXPECT_EQ(converted, good.size());
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".rowshare-")) << entry.path();
}

// A kill cannot be caught: where the new file has no name while it is written,
// nothing of it can be left.
TEST(Fault, KilledWhileWritingAPercentageFileLeavesNothingBehind) {
    ONLY_FOR_LINUX_PROGRAMS();
    for (const bool pct_existed : {false, true}) {
        test::ScratchDir dir;
        if (!test::unnamed_files_work_in(dir.path()))
            GTEST_SKIP() << "this file system makes no files without a name: a killed run may "
                            "leave its temporary file";
        if (pct_existed)
            test::write_file(dir / "m.pct", earlier);
        test::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"m.mtx"};
        test::HeldRun held(dir.path(), "m.mtx", launch);
        held.feed(example + std::string(300'000, 'n'));
        ASSERT_NE(held.wait_for_output_file(), "");
        ::kill(held.pid(), SIGKILL);
        EXPECT_EQ(held.finish().status, 128 + SIGKILL);
        auto left = Files{{"m.mtx", "<fifo>"}};
        if (pct_existed)
            left["m.pct"] = earlier;
        EXPECT_EQ(test::snapshot(dir.path()), left);
    }
}

} // namespace
