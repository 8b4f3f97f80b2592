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
#include "run_case.h"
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
        if (mounted_) {
            EXPECT_EQ(std::system(("umount '" + at_.string() + "'").c_str()), 0)
                << "the small file system stays mounted at " << at_;
        }
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

// A write that fails part way: on a full disk, or past a file size limit (the
// signal it raises does not end the run); with an earlier percentage file or
// none.
struct WriteErrorCase {
    bool full_disk; // otherwise a file size limit
    bool pct_existed;
    bool named_temporary; // the new file has a temporary name while written
};

void PrintTo(const WriteErrorCase& c, std::ostream* os) {
    *os << (c.full_disk ? "full disk" : "file size limit")
        << (c.pct_existed ? " replacing" : " new file") << (c.named_temporary ? " named" : "");
}

class WriteError : public testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteError, IsReportedWithItsReasonAndLeavesEveryFileAsItWas) {
    const WriteErrorCase& c = GetParam();
    if (!c.full_disk && test::running_windows_programs())
        GTEST_SKIP() << "a file size limit is a Unix notion";
    test::ScratchDir scratch;
    SmallFileSystem disk(scratch / "disk");
    if (c.full_disk && !disk.mounted())
        GTEST_SKIP() << "no small file system can be mounted here (needs root): full disk skipped";
    // 600 KB of matrix file cannot be copied into 1 MB beside itself, nor
    // past a limit of 256 blocks of 512 bytes.
    const fs::path dir = scratch / "disk";
    Files before = {{"m.mtx", "A TOTAL\nR 1 1\nTOTAL 1 1\n" + std::string(600'000, 'x') + "\n"},
                    {"next.mtx", example}};
    if (c.pct_existed)
        before["m.pct"] = earlier;
    test::write_files(dir, before);
    auto launch = test::fault_program(dir, {"m.mtx", "next.mtx"}, {});
    if (c.named_temporary)
        launch.environment.emplace_back("ROWSHARE_NO_UNNAMED_FILES", "1");
    if (!c.full_disk)
        launch.limits = {{RLIMIT_FSIZE, 256 * 512}};
    const auto result = test::launch(launch);
    const std::string reason = c.full_disk ? "No space left on device" : "File too large";
    EXPECT_EQ(result.err, working("m.mtx") + cannot_write("m.pct", "m.mtx", reason) + notice +
                              working("next.mtx") + "\n");
    EXPECT_EQ(result.out, c.pct_existed ? replacing("m.pct") : "");
    EXPECT_EQ(result.status, 1);
    Files after = before;
    after["next.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir), after);
}

// A report that cannot be written into the output directory: the matrix
// file's directory is not touched, nothing is left in the output directory,
// and the run goes on.
TEST(WriteError, InTheOutputDirectoryLeavesNothingThere) {
    if (test::running_windows_programs())
        GTEST_SKIP() << "a file size limit is a Unix notion";
    test::ScratchDir scratch;
    const Files before = {
        {"data", "<dir>"},
        {"data/m.mtx", "A TOTAL\nR 1 1\nTOTAL 1 1\n" + std::string(600'000, 'x') + "\n"},
        {"data/next.mtx", example},
        {"out", "<dir>"},
        {"out/m.pct", earlier}};
    test::lay_out(scratch, before);
    auto launch = test::fault_program(
        scratch.path(), {"--output-directory", "out", "data/m.mtx", "data/next.mtx"}, {});
    launch.limits = {{RLIMIT_FSIZE, 256 * 512}};
    const auto result = test::launch(launch);
    EXPECT_EQ(result.err, working("data/m.mtx") +
                              cannot_write("out/m.pct", "data/m.mtx", "File too large") + notice +
                              working("data/next.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("out/m.pct"));
    EXPECT_EQ(result.status, 1);
    Files after = before;
    after["out/next.pct"] = example_report;
    EXPECT_EQ(test::snapshot(scratch.path()), after);
}

std::vector<WriteErrorCase> every_write_error() {
    std::vector<WriteErrorCase> cases;
    for (const bool full_disk : {true, false})
        for (const bool pct_existed : {false, true})
            for (const bool named_temporary : {false, true})
                cases.push_back({full_disk, pct_existed, named_temporary});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteError, testing::ValuesIn(every_write_error()),
                         test::NamedAfterPrint());

// A system call of the replacement fails (the fault program's switch, which
// makes its first call fail with EIO, or on Windows with ERROR_IO_DEVICE): the write message gives
// the reason, and the old file stays, or nothing is left where there was none.
struct CommitFaultCase {
    std::string name;
    std::string fault; // the switch
    bool pct_existed;
    bool named_temporary;
};

void PrintTo(const CommitFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class CommitFault : public testing::TestWithParam<CommitFaultCase> {};

TEST_P(CommitFault, GivesTheWriteMessageAndKeepsTheOldFile) {
    const CommitFaultCase& c = GetParam();
    if (c.fault == "ROWSHARE_FAIL_LINK" && test::running_windows_programs())
        GTEST_SKIP() << "Windows makes no file without a name, and so no link";
    test::ScratchDir dir;
    Files before = {{"m.mtx", example}};
    if (c.pct_existed)
        before["m.pct"] = earlier;
    test::write_files(dir.path(), before);
    auto launch = test::fault_program(dir.path(), {"m.mtx"}, {{c.fault, "1"}});
    if (c.named_temporary)
        launch.environment.emplace_back("ROWSHARE_NO_UNNAMED_FILES", "1");
    const auto result = test::launch(launch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.pct_existed ? replacing("m.pct") : "");
    EXPECT_EQ(result.err, working("m.mtx") + cannot_write("m.pct", "m.mtx", "Input/output error") +
                              notice + "\n");
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CommitFault,
    testing::Values(
        CommitFaultCase{"FsyncBeforeReplacing", "ROWSHARE_FAIL_FSYNC", true, false},
        CommitFaultCase{"FsyncBeforeReplacingNamed", "ROWSHARE_FAIL_FSYNC", true, true},
        CommitFaultCase{"LinkGivingTheName", "ROWSHARE_FAIL_LINK", false, false},
        CommitFaultCase{"LinkGivingATemporaryName", "ROWSHARE_FAIL_LINK", true, false},
        CommitFaultCase{"RenameGivingTheNameNamed", "ROWSHARE_FAIL_RENAME", false, true},
        CommitFaultCase{"RenameReplacing", "ROWSHARE_FAIL_RENAME", true, false},
        CommitFaultCase{"RenameReplacingNamed", "ROWSHARE_FAIL_RENAME", true, true},
        CommitFaultCase{"CloseOfANewFile", "ROWSHARE_FAIL_CLOSE", false, false},
        CommitFaultCase{"CloseOfANewFileNamed", "ROWSHARE_FAIL_CLOSE", false, true},
        CommitFaultCase{"CloseBeforeReplacing", "ROWSHARE_FAIL_CLOSE", true, false},
        CommitFaultCase{"CloseBeforeReplacingNamed", "ROWSHARE_FAIL_CLOSE", true, true}),
    test::NamedByField());

// A read of the matrix file fails (the fault program reads it 16 bytes at a
// time and makes one read fail with EIO), in every stage of the reading, in a
// conversion and in a check: the file is reported, whatever the reading would
// have said, and nothing is replaced; the run goes on.
struct ReadErrorCase {
    std::string name;
    int failing_read;
    bool warned; // the percentage file was being written
    bool check;  // --check
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadError : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadError, FailsTheFileAndKeepsTheOldPercentageFile) {
    const ReadErrorCase& c = GetParam();
    test::ScratchDir dir;
    // Bytes 0 to 12 the names, 13 to 56 the body, then the trailing text.
    const Files before = {
        {"m.mtx", example + "two lines\nof notes\n"}, {"m.pct", earlier}, {"next.mtx", example}};
    test::write_files(dir.path(), before);
    std::vector<std::string> args = {"m.mtx", "next.mtx"};
    if (c.check)
        args.insert(args.begin(), "--check");
    const auto result = test::launch(test::fault_program(
        dir.path(), args,
        {{"ROWSHARE_BLOCK_SIZE", "16"}, {"ROWSHARE_FAIL_READ", std::to_string(c.failing_read)}}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, c.warned ? replacing("m.pct") : "");
    EXPECT_EQ(result.err, working("m.mtx") + test::cannot_read("m.mtx", "Input/output error") +
                              notice + working("next.mtx") + "\n");
    Files after = before;
    if (!c.check)
        after["next.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir.path()), after);
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadError,
                         testing::Values(ReadErrorCase{"InTheColumnNames", 1, false, false},
                                         ReadErrorCase{"InTheBody", 3, false, false},
                                         ReadErrorCase{"InTheTotalRow", 4, false, false},
                                         ReadErrorCase{"InTheTrailingText", 5, true, false},
                                         ReadErrorCase{"InTheColumnNamesChecked", 1, false, true},
                                         ReadErrorCase{"InTheBodyChecked", 3, false, true},
                                         ReadErrorCase{"InTheTotalRowChecked", 4, false, true},
                                         ReadErrorCase{"InTheTrailingTextChecked", 5, false, true}),
                         test::NamedByField());

// While explaining, a refused file is read on to the end of the line where
// it failed; a read that fails there changes nothing of
// what is said, which is what a run without --explain says, with its detail
// lines. Read 16 bytes at a time, the reading stops in the second block and
// the reading on meets the failing third read.
TEST(Fault, AReadThatFailsWhileExplainingChangesNoMessage) {
    test::ScratchDir dir;
    const Files before = {
        {"value.mtx", "A B TOTAL\nR 1 n/a 2 more words here\nTOTAL 1 0 1\n"},
    };
    test::write_files(dir.path(), before);
    const auto run = [&dir](const std::string& file, bool explain) {
        std::vector<std::string> args = {file};
        if (explain)
            args.insert(args.begin(), "--explain");
        return test::launch(test::fault_program(
            dir.path(), args, {{"ROWSHARE_BLOCK_SIZE", "16"}, {"ROWSHARE_FAIL_READ", "3"}}));
    };
    const auto plain = run("value.mtx", false);
    const auto explained = run("value.mtx", true);
    EXPECT_EQ(plain.err, test::failed("value.mtx", test::invalid_value("n/a", "value.mtx")) + "\n");
    EXPECT_EQ(
        explained.err,
        test::failed("value.mtx", test::invalid_value("n/a", "value.mtx") +
                                      "\nvalue.mtx:2:5: row 'R', column 'B': 'n/a' is not a whole "
                                      "number from -2147483648 to 2147483647") +
            "\n");
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(explained.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// A hint that names a line is checked on a copy of the file, read again: a
// read that fails there leaves the hint out, and changes nothing else. The
// first read takes the whole file; the second is the copy's.
TEST(Fault, AReadThatFailsWhileAHintIsCheckedLeavesItOut) {
    test::ScratchDir dir;
    const Files before = {{"short.mtx", "A B TOTAL\nR1 1 2 3\nR2 4\nR3 1 1 2\nTOTAL 6 4 8\n"}};
    test::write_files(dir.path(), before);
    const std::string failure =
        test::invalid_value("R3", "short.mtx") +
        "\nshort.mtx:4:1: row 'R2', column 'B': 'R3' is not a whole number from -2147483648 to "
        "2147483647";
    const std::string hint = "\nshort.mtx:3: row 'R2' has 1 value on its line, not 3";
    const auto run = [&dir](const std::string& failing_read) {
        return test::launch(test::fault_program(dir.path(), {"--check", "--explain", "short.mtx"},
                                                {{"ROWSHARE_FAIL_READ", failing_read}}));
    };
    const auto whole = run("99");
    const auto failing = run("2");
    EXPECT_EQ(whole.err, test::failed("short.mtx", failure + hint) + "\n");
    EXPECT_EQ(failing.err, test::failed("short.mtx", failure) + "\n");
    EXPECT_EQ(whole.status, 1);
    EXPECT_EQ(failing.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// The stack overflows while a named temporary file is written: the clean-up
// runs on a stack of its own and removes it; the run ends by the signal.
TEST(Fault, AStackOverflowStillRemovesTheNamedTemporaryFile) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (test::sanitized_build())
        GTEST_SKIP() << "the sanitizers report a stack overflow themselves";
    test::ScratchDir dir;
    const Files before = {{"m.mtx", example + std::string(300'000, 'n')}, {"m.pct", earlier}};
    test::write_files(dir.path(), before);
    auto launch = test::fault_program(
        dir.path(), {"m.mtx"},
        {{"ROWSHARE_NO_UNNAMED_FILES", "1"}, {"ROWSHARE_OVERFLOW_STACK_AT_READ", "2"}});
    launch.limits = {{RLIMIT_STACK, 128 * 1024}};
    const auto result = test::launch(launch);
    EXPECT_EQ(result.status, 128 + SIGSEGV);
    EXPECT_EQ(result.err, working("m.mtx"));
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Memory for the percentage table runs out at its index, at its first row or
// at a later one: in this process (through the allocator the tests may
// replace) and as the fault program, the run ends with the status and keeps
// the earlier report.
class OutOfMemory : public testing::TestWithParam<test::AllocationCase> {};

// The example with a third row: a table that holds the example's two rows
// is too small for it.
const std::string example_with_three_rows =
    "YES NO TOTAL\nMALE 30 10 40\nFEMALE 0 20 20\nOTHER 1 1 2\nTOTAL 31 31 62\n";

TEST_P(OutOfMemory, EndsTheRunWithItsStatusAndKeepsTheEarlierReport) {
    // a.mtx takes 1 + 2 allocations; the table grows for m.mtx, whose count
    // goes on from there.
    const long failing = 3 + GetParam().failing_allocation;
    for (const bool as_program : {false, true}) {
        SCOPED_TRACE(as_program ? "as the fault program" : "in process");
        test::ScratchDir dir;
        const Files before = {{"a.mtx", example},
                              {"m.mtx", example_with_three_rows},
                              {"m.pct", earlier},
                              {"z.mtx", example}};
        test::write_files(dir.path(), before);
        const std::vector<std::string> args = {"a.mtx", "m.mtx", "z.mtx"};
        const auto result = [&] {
            if (as_program)
                return test::launch(test::fault_program(
                    dir.path(), args, {{"ROWSHARE_FAIL_ALLOCATION", std::to_string(failing)}}));
            const test::FailingAllocations failing_allocations(failing);
            return test::run_in_process(dir.path(), args);
        }();
        EXPECT_EQ(result.status, GetParam().status);
        EXPECT_EQ(result.err, working("a.mtx") + working("m.mtx") + test::table_memory_ran_out);
        EXPECT_EQ(result.out, replacing("m.pct"));
        EXPECT_EQ(test::snapshot(dir.path()), test::with(before, {{"a.pct", example_report}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Allocations, OutOfMemory,
                         testing::Values(test::AllocationCase{1, 155}, test::AllocationCase{2, 154},
                                         test::AllocationCase{3, 154}),
                         test::NamedAfterPrint());

// The table is allocated again only for a file that needs more rows or more
// columns than it holds, then with the most of each asked for: a.mtx takes
// allocations 1 to 3; b.mtx, as large, none; wide.mtx (one row, three
// columns) the index and two rows of three (4 to 6); tall.mtx (three rows of
// two) 7 to 10. Each failing allocation names the file it falls in.
TEST(Fault, ThePercentageTableGrowsOnlyWhereAFileNeedsMore) {
    const std::string wide = "A B C TOTAL\nX 1 1 2 4\nTOTAL 1 1 2 4\n";
    const Files before = {{"a.mtx", example},
                          {"b.mtx", example},
                          {"wide.mtx", wide},
                          {"tall.mtx", example_with_three_rows}};
    const std::vector<std::string> args = {"a.mtx", "b.mtx", "wide.mtx", "tall.mtx"};
    test::ScratchDir whole_dir;
    test::write_files(whole_dir.path(), before);
    const auto whole = test::run_in_process(whole_dir.path(), args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const Files reports = test::snapshot(whole_dir.path());
    struct Case {
        long failing;
        int status;
        std::vector<std::string> written; // the reports made before the failure
    };
    for (const Case& c :
         {Case{4, 155, {"a", "b"}}, Case{6, 154, {"a", "b"}}, Case{7, 155, {"a", "b", "wide"}},
          Case{10, 154, {"a", "b", "wide"}}, Case{11, 0, {"a", "b", "wide", "tall"}}}) {
        SCOPED_TRACE("allocation " + std::to_string(c.failing));
        test::ScratchDir dir;
        test::write_files(dir.path(), before);
        const test::FailingAllocations failing_allocations(c.failing);
        const auto result = test::run_in_process(dir.path(), args);
        EXPECT_EQ(result.status, c.status);
        Files expected = before;
        std::string err;
        for (const std::string& name : c.written) {
            expected[name + ".pct"] = reports.at(name + ".pct");
            err += working(name + ".mtx");
        }
        err += c.status != 0 ? working(args[c.written.size()]) + test::table_memory_ran_out : "\n";
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(test::snapshot(dir.path()), expected);
    }
}

// A fault of the tool's own (an exception that is not a want of memory) ends
// the run with status 70 and says so; the files stay as they were.
TEST(Fault, AnInternalErrorEndsTheRunWithStatus70) {
    test::ScratchDir dir;
    const Files before = {{"m.mtx", example}, {"m.pct", earlier}};
    test::write_files(dir.path(), before);
    const auto result =
        test::launch(test::fault_program(dir.path(), {"m.mtx"}, {{"ROWSHARE_FAULT_AT_NEW", "1"}}));
    EXPECT_EQ(result.status, 70);
    // On Windows the first allocation is the command line's, read before the
    // run; elsewhere it is the run's own, once the file is open.
    const std::string before_fault = test::running_windows_programs() ? "" : working("m.mtx");
    EXPECT_EQ(result.err, before_fault + "\nERROR: internal error: a fault injected by the test\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST(Fault, FiveThousandFilesUnderADescriptorLimit) {
    test::ScratchDir dir;
    struct Kind {
        std::string bytes; // empty: no such file; "<dir>": a directory
        std::string message;
    };
    const std::vector<Kind> bad = {
        {"", test::cannot_open("")},
        {"<dir>", test::cannot_open("")},
        {"A A TOTAL\n", test::duplicate_name("A", 2) + test::loading_failed("")},
        {std::string(700, 'L') + "\n", test::long_name_line + test::loading_failed("")},
        {test::many_names(32), test::too_many_responses("")},
        {"A TOTAL\nR 1\n", test::short_of_values("")},
        {"A TOTAL\nR x 1\n", test::invalid_value("x", "")},
        {"A TOTAL\nTOTAL 0 0\n", test::no_rows_or_columns("")},
        {"A TOTAL\nR 1 1\nTOTAL 1 2\n", test::totals_differ("")},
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
        if (kind.message != test::cannot_open(""))
            expected += working(name);
        expected += kind.message + name + notice;
    }
    // Descriptor limits are a Unix notion (and Wine itself needs descriptors).
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = args;
    if (!test::running_windows_programs())
        launch.limits = {{RLIMIT_NOFILE, 32}};
    const auto result = test::launch(launch);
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
