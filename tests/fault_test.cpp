// Faults met by the built program: outputs that cannot be written, files that
// would overwrite their own matrix file, memory running out, descriptor limits
// and a program killed in the middle of a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "failing_allocator.h"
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
                                         test::AllocationCase{3, 154}));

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

// Starts the program in `dir` with its output streams closed; returns its pid.
pid_t start_program(const fs::path& dir, const std::vector<std::string>& args) {
    const std::string program = test::program_path(ROWSHARE_BINARY);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0)
            ::_exit(127);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// How many bytes the process `pid` has written so far, as the system counts
// them; 0 when it cannot tell.
std::uintmax_t bytes_written(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::uintmax_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:")
            return value;
    return 0;
}

// Writes a matrix file with 400 MB of trailing text, starts the program on it
// and kills it once `copying` says the copy is well under way.
template <typename Copying> void kill_while_copying(const fs::path& dir, Copying copying) {
    {
        std::ofstream matrix(dir / "m.mtx", std::ios::binary);
        matrix << "A TOTAL\nR 1 1\nTOTAL 1 1\n";
        const std::string block(1 << 20, 'n');
        for (int i = 0; i < 400; ++i)
            matrix << block << '\n';
    }
    const pid_t pid = start_program(dir, {"m.mtx"});
    ASSERT_GT(pid, 0);
    bool under_way = false;
    for (int wait = 0; wait < 20000 && !under_way; ++wait) {
        under_way = copying(pid);
        if (!under_way)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(under_way) << "the copy was never seen under way";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program ended before it could be killed";
}

TEST(Fault, KilledWhileWritingAPercentageFileLeavesNothingBehind) {
    if (test::running_windows_programs())
        GTEST_SKIP() << "killing the Windows program's loader does not kill it at once";
    for (const bool pct_existed : {false, true}) {
        test::ScratchDir dir;
        if (!test::unnamed_files_work_in(dir.path()))
            GTEST_SKIP() << "this file system makes no files without a name: a killed run may "
                            "leave its temporary file";
        if (pct_existed)
            test::write_file(dir / "m.pct", earlier);
        kill_while_copying(dir.path(), [](pid_t pid) { return bytes_written(pid) > (8u << 20); });
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> left = pct_existed
                                                  ? std::vector<std::string>{"m.mtx", "m.pct"}
                                                  : std::vector<std::string>{"m.mtx"};
        EXPECT_EQ(names, left);
        if (pct_existed) {
            EXPECT_EQ(test::read_file(dir / "m.pct"), earlier);
        }
    }
}

} // namespace
