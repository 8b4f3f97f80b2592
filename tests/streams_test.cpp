// The built program under hostile surroundings: standard streams that are
// closed, full or broken pipes, a small stack, a small address space, and
// memory running out at any allocation. Every file is still handled, and the
// run ends with a message and a status, never by a signal.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "case_names.h"
#include "launch.h"
#include "messages.h"
#include "support.h"

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

namespace {

using test::example_report;
using test::replacing;
using test::Stream;
using test::working;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;

struct StreamCase {
    std::string name;
    Stream in, out, err;
    bool warning_due; // a.pct exists before the run
    int status;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class StandardStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, ALostMessageStopsNothingAndFailsTheRun) {
    ONLY_FOR_LINUX_PROGRAMS();
    const StreamCase& c = GetParam();
    test::ScratchDir dir;
    Files before = {{"a.mtx", example}, {"b.mtx", example}};
    if (c.warning_due)
        before["a.pct"] = earlier;
    for (const auto& [name, bytes] : before)
        test::write_file(dir / name, bytes);
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = {"a.mtx", "b.mtx"};
    launch.in = c.in;
    launch.out = c.out;
    launch.err = c.err;
    const auto result = test::launch(launch);
    EXPECT_EQ(result.status, c.status);
    if (c.err == Stream::captured) {
        EXPECT_EQ(result.err, working("a.mtx") + working("b.mtx") + "\n");
    }
    if (c.out == Stream::captured) {
        EXPECT_EQ(result.out, c.warning_due ? replacing("a.pct") : "");
    }
    Files after = before;
    after["a.pct"] = after["b.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir.path()), after);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StandardStreams,
    testing::Values(
        StreamCase{"StdoutABrokenPipe", Stream::null, Stream::broken_pipe, Stream::captured, true,
                   1},
        StreamCase{"StdoutFull", Stream::null, Stream::full, Stream::captured, true, 1},
        StreamCase{"StdoutClosed", Stream::null, Stream::closed, Stream::captured, true, 1},
        StreamCase{"StdoutClosedWithNothingDueOnIt", Stream::null, Stream::closed, Stream::captured,
                   false, 0},
        StreamCase{"StderrABrokenPipe", Stream::null, Stream::captured, Stream::broken_pipe, false,
                   1},
        StreamCase{"StderrFull", Stream::null, Stream::captured, Stream::full, false, 1},
        StreamCase{"StderrClosed", Stream::null, Stream::captured, Stream::closed, false, 1},
        StreamCase{"StdinClosed", Stream::closed, Stream::captured, Stream::captured, true, 0}),
    test::NamedByField());

// --help and --version have nothing to say but their text: when it cannot be
// written, the run fails.
TEST(StandardStreams, HelpOrVersionThatCannotBeWrittenEndsWithOne) {
    ONLY_FOR_LINUX_PROGRAMS();
    for (const char* request : {"--help", "--version"}) {
        for (const Stream out : {Stream::full, Stream::broken_pipe, Stream::closed}) {
            test::ScratchDir dir;
            test::Launch launch;
            launch.cwd = dir.path();
            launch.args = {request};
            launch.out = out;
            const auto result = test::launch(launch);
            EXPECT_EQ(result.status, 1) << request << " " << static_cast<int>(out);
            EXPECT_EQ(result.err, "") << request;
        }
    }
}

TEST(StandardStreams, AClosedStandardDescriptorIsNeverGivenToAFile) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.pct", earlier);
    test::Launch launch;
    launch.cwd = dir.path();
    launch.args = {"m.mtx"};
    launch.in = launch.out = launch.err = Stream::closed;
    test::HeldRun held(dir.path(), "m.mtx", launch);
    held.feed(example);
    ASSERT_NE(held.wait_for_output_file(), "");
    const std::string inside = dir.path().string() + "/";
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        EXPECT_FALSE(held.open_file(descriptor).starts_with(inside))
            << descriptor << " is " << held.open_file(descriptor);
    const auto result = held.finish();
    EXPECT_EQ(result.status, 1); // its messages were lost
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
}

// Closed descriptors are held even where /dev/null is missing and the root
// directory may not be read (a chroot): a warning due meanwhile fails, and
// never lands in the new file.
TEST(StandardStreams, ClosedDescriptorsAreHeldInAChrootWithoutDev) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (!test::running_as_root())
        GTEST_SKIP() << "a chroot needs root";
    test::ScratchDir root;
    fs::permissions(root.path(), fs::perms(0711), fs::perm_options::replace);
    fs::create_directory(root / "work");
    fs::permissions(root / "work", fs::perms(0777), fs::perm_options::replace);
    // The program changes its root and drops to an ordinary user itself, once
    // its libraries are loaded; the sanitizers' leak check needs /proc.
    auto launch = test::fault_program(root.path(), {"work/m.mtx"},
                                      {{"ROWSHARE_CHROOT", root.path().string()},
                                       {"ROWSHARE_BECOME", "65534"},
                                       {"ASAN_OPTIONS", "detect_leaks=0"}});
    launch.umask = 022;
    launch.in = launch.out = Stream::closed;
    test::HeldRun held(root.path(), "work/m.mtx", launch);
    held.feed(example);
    ASSERT_NE(held.wait_for_output_file(), "");
    // Another run makes the file meanwhile: a warning is due on stdout.
    test::write_file(root / "work/m.pct", earlier);
    fs::permissions(root / "work/m.pct", fs::perms(0666), fs::perm_options::replace);
    const auto result = held.finish();
    EXPECT_EQ(result.status, 1); // the warning was lost
    EXPECT_EQ(result.err, working("work/m.mtx") + "\n");
    EXPECT_EQ(test::snapshot(root / "work"),
              (Files{{"m.mtx", "<fifo>"}, {"m.pct", example_report}}));
    EXPECT_EQ(test::mode_of(root / "work/m.pct"), 0644u);
}

// A batch that touches every stage: a replacement, a refusal, a wide file at
// eight places.
struct Batch {
    Files before;
    std::vector<std::string> args;
};

Batch every_stage() {
    std::string wide = "";
    for (int j = 0; j < 30; ++j)
        wide += "C" + std::to_string(j) + " ";
    wide += "TOTAL\n";
    for (int i = 0; i < 300; ++i) {
        wide += "ROW-NAME-OF-21-CHARS" + std::string(1, static_cast<char>('a' + i % 26));
        for (int j = 0; j < 30; ++j)
            wide += " 1";
        wide += " 30\n";
    }
    wide += "TOTAL";
    for (int j = 0; j < 30; ++j)
        wide += " 300";
    wide += " 9000\nnotes\n";
    return {{{"a.mtx", example},
             {"a.pct", earlier},
             {"bad.mtx", "A TOTAL\nR 1 2\nTOTAL 1 2\n"},
             {"wide.mtx", wide}},
            {"-p", "8", "a.mtx", "bad.mtx", "wide.mtx"}};
}

test::RunResult run_batch(const fs::path& dir, const Batch& batch, test::Launch launch) {
    for (const auto& [name, bytes] : batch.before)
        test::write_file(dir / name, bytes);
    launch.cwd = dir;
    launch.args = batch.args;
    return test::launch(launch);
}

// The outputs of the batch when nothing runs short.
struct Finished {
    test::RunResult result;
    Files files;
};

Finished unlimited_batch() {
    test::ScratchDir dir;
    Finished finished;
    finished.result = run_batch(dir.path(), every_stage(), {});
    finished.files = test::snapshot(dir.path());
    return finished;
}

TEST(Limits, AStackOf128KiBIsEnough) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (test::sanitized_build())
        GTEST_SKIP() << "the sanitizers' own stack use is larger than the tool's";
    const Finished unlimited = unlimited_batch();
    ASSERT_EQ(unlimited.result.status, 1);
    test::ScratchDir dir;
    test::Launch launch;
    launch.limits = {{RLIMIT_STACK, 128 * 1024}};
    const auto result = run_batch(dir.path(), every_stage(), launch);
    EXPECT_EQ(result.status, unlimited.result.status);
    EXPECT_EQ(result.err, unlimited.result.err);
    EXPECT_EQ(result.out, unlimited.result.out);
    EXPECT_EQ(test::snapshot(dir.path()), unlimited.files);
}

// What a run that ran out of memory may leave: the messages of a whole run up
// to some point, then its message; every file as before the run or as a whole
// run leaves it; no temporary file. `table_status` is the status when the
// percentage table's allocation failed (155 for its index, 154 for a row), and
// none when memory ran out anywhere else (155).
void expect_clean_end_for_want_of_memory(const test::RunResult& result, const Files& files,
                                         const Finished& whole, const Files& before,
                                         std::optional<int> table_status) {
    const std::string message = test::memory_ran_out;
    const std::string table_message = test::table_memory_ran_out;
    const bool table = table_status.has_value();
    ASSERT_TRUE(result.err.ends_with(table ? table_message : message)) << result.err;
    EXPECT_EQ(result.status, table ? *table_status : 155);
    const std::string written =
        result.err.substr(0, result.err.size() - (table ? table_message : message).size());
    EXPECT_TRUE(whole.result.err.starts_with(written)) << written;
    EXPECT_TRUE(whole.result.out.starts_with(result.out)) << result.out;
    for (const auto& [name, bytes] : files) {
        const bool as_before = before.contains(name) && before.at(name) == bytes;
        const bool as_after = whole.files.contains(name) && whole.files.at(name) == bytes;
        EXPECT_TRUE(as_before || as_after) << name;
    }
    for (const auto& [name, bytes] : before)
        EXPECT_TRUE(files.contains(name)) << name << " is gone";
}

// Memory runs out at the first allocation, then at the second, and so on
// until the run needs no more; both ways of making the new file.
TEST(Limits, MemoryRunningOutAtAnyAllocationEndsTheRunWithAMessage) {
    ONLY_FOR_LINUX_PROGRAMS();
    const Finished whole = unlimited_batch();
    const Batch batch = every_stage();
    for (const bool named_temporary : {false, true}) {
        SCOPED_TRACE(named_temporary ? "named temporary files" : "files without a name");
        bool finished = false;
        int allocations = 1;
        for (; allocations < 2000 && !finished && !HasFailure(); ++allocations) {
            SCOPED_TRACE("allocation " + std::to_string(allocations));
            test::ScratchDir dir;
            test::Launch launch;
            launch.program = ROWSHARE_FAULT_BINARY;
            launch.environment = {{"ROWSHARE_FAIL_NEW", std::to_string(allocations)}};
            if (named_temporary)
                launch.environment.emplace_back("ROWSHARE_NO_UNNAMED_FILES", "1");
            const auto result = run_batch(dir.path(), batch, launch);
            const Files files = test::snapshot(dir.path());
            finished = result.status == whole.result.status && result.err == whole.result.err;
            if (finished)
                EXPECT_EQ(files, whole.files);
            else
                expect_clean_end_for_want_of_memory(result, files, whole, batch.before,
                                                    std::nullopt);
        }
        EXPECT_TRUE(finished) << "the run never finished";
        EXPECT_GT(allocations, 3);
    }
}

TEST(Limits, ASmallAddressSpaceGivesAMessageNotASignal) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (test::sanitized_build())
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tried here";
    const Finished whole = unlimited_batch();
    const Batch batch = every_stage();
    int started = 0;   // runs in which main ran
    int ran_short = 0; // of them, runs that ran out of memory
    // Steps of 32 KiB: the range in which main runs but memory runs out is a
    // few hundred KiB wide.
    for (rlim_t kilobytes = 2048; kilobytes <= 16384; kilobytes += 32) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KiB");
        test::ScratchDir dir;
        test::ScratchDir record;
        test::Launch launch;
        launch.program = ROWSHARE_FAULT_BINARY;
        launch.environment = {{"ROWSHARE_TELL_FAILED_ALLOCATION", (record / "failed").string()}};
        launch.limits = {{RLIMIT_AS, kilobytes << 10}};
        const auto result = run_batch(dir.path(), batch, launch);
        // The loader, before main, may fail to map the libraries or to make
        // the first thread: not the tool's to handle.
        if (result.status == 127 && result.err.find("Working on file") == std::string::npos)
            continue;
        ++started;
        const Files files = test::snapshot(dir.path());
        if (result.status == whole.result.status && result.err == whole.result.err) {
            EXPECT_EQ(files, whole.files);
            continue;
        }
        ++ran_short;
        // The table's allocations: a.mtx's index (1) and its 2 rows, then
        // wide.mtx's index (4) and its 300 rows.
        std::optional<int> table_status;
        if (fs::exists(record / "failed")) {
            const long failed = std::stol(test::read_file(record / "failed"));
            table_status = failed == 1 || failed == 4 ? 155 : 154;
        }
        expect_clean_end_for_want_of_memory(result, files, whole, batch.before, table_status);
        if (HasFailure())
            break;
    }
    EXPECT_GT(started, 0);
    EXPECT_GT(ran_short, 0) << "no limit tried here made memory run out once main ran";
}

} // namespace
