// Reports that replace files commit in flight, several at once, while the
// next files are worked on; whatever the names, a run gives the messages,
// the status and the files of a run that commits each report in its turn.
// Each race is held at a known point: a commit waits (in its thread) until a
// later matrix file has been opened.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "case_names.h"
#include "directory.h"
#include "launch.h"
#include "messages.h"
#include "run_case.h"
#include "support.h"
#include "test_hooks.h"

namespace fs = std::filesystem;

namespace {

using test::example_report;
using test::replacing;
using test::working;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;

// The commits' hooks: each commit waits until `opens_before_commits` matrix
// files have been opened while commits were in flight, or, where
// `until_the_program_waits`, until then or until the program waits for a
// commit; `at_open`, where set, is done at each such open, given how many
// there have been.
struct HeldCommits {
    std::mutex lock;
    std::condition_variable opened;
    int opens = 0;
    int opens_before_commits = 1;
    bool program_waited = false;
    int commits = 0;
    std::function<void(int)> at_open;
};
HeldCommits* held = nullptr;

void wait_for_opens() {
    std::unique_lock locked(held->lock);
    ++held->commits;
    held->opened.wait(
        locked, [] { return held->opens >= held->opens_before_commits || held->program_waited; });
}

void note_program_waits() {
    const std::lock_guard locked(held->lock);
    held->program_waited = true;
    held->opened.notify_all();
}

void count_open() {
    const std::lock_guard locked(held->lock);
    ++held->opens;
    if (held->at_open)
        held->at_open(held->opens);
    held->opened.notify_all();
}

// Sets the hooks (and the number in flight) for one test, and puts back the
// tool's own after it.
class CommitsHeld {
  public:
    explicit CommitsHeld(int opens_before_commits, std::function<void(int)> at_open = {},
                         bool until_the_program_waits = false) {
        state_.opens_before_commits = opens_before_commits;
        state_.at_open = std::move(at_open);
        held = &state_;
        rowshare::set_commit_hooks(&wait_for_opens, &count_open,
                                   until_the_program_waits ? &note_program_waits : nullptr);
    }
    ~CommitsHeld() {
        rowshare::set_commit_hooks(nullptr, nullptr);
        held = nullptr;
    }
    CommitsHeld(const CommitsHeld&) = delete;
    CommitsHeld& operator=(const CommitsHeld&) = delete;

    int commits() {
        const std::lock_guard locked(state_.lock);
        return state_.commits;
    }

  private:
    HeldCommits state_;
};

class OneAtATime {
  public:
    OneAtATime() : saved_(rowshare::set_most_commits_in_flight(0)) {}
    ~OneAtATime() { rowshare::set_most_commits_in_flight(saved_); }
    OneAtATime(const OneAtATime&) = delete;
    OneAtATime& operator=(const OneAtATime&) = delete;

  private:
    int saved_;
};

// Files laid out in a directory: by name, the bytes, or for a link "->
// target" (a symbolic link) or "=> target" (another name of that file).
using Layout = std::vector<std::pair<std::string, std::string>>;

void lay_out(const fs::path& dir, const Layout& layout) {
    for (const auto& [name, content] : layout) {
        const fs::path path = dir / name;
        fs::create_directories(path.parent_path());
        if (content.rfind("-> ", 0) == 0)
            fs::create_symlink(content.substr(3), path);
        else if (content.rfind("=> ", 0) == 0)
            fs::create_hard_link(dir / content.substr(3), path);
        else
            test::write_file(path, content);
    }
}

struct NamesCase {
    std::string name;
    Layout layout;
    std::vector<std::string> args;
};

void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << c.name;
}

// A case's files laid out in two directories, and its run in the first,
// committing each report in its turn (its two streams joined where asked),
// to compare the run in the second with.
class SideBySide {
  public:
    SideBySide(const NamesCase& c, bool joined) : args_(c.args), joined_(joined) {
        lay_out(one_at_a_time_.path(), c.layout);
        lay_out(in_flight_.path(), c.layout);
        const OneAtATime sequential;
        expected_ = run(one_at_a_time_.path());
    }

    test::RunResult run_in_flight() const { return run(in_flight_.path()); }

    void expect_the_same(const test::RunResult& result) const {
        EXPECT_EQ(result.status, expected_.status);
        EXPECT_EQ(result.err, expected_.err);
        EXPECT_EQ(result.out, expected_.out);
        EXPECT_EQ(test::snapshot(in_flight_.path()), test::snapshot(one_at_a_time_.path()));
    }

  private:
    test::RunResult run(const fs::path& dir) const {
        return joined_ ? test::run_in_process_joined(dir, args_) : test::run_in_process(dir, args_);
    }

    std::vector<std::string> args_;
    bool joined_;
    test::ScratchDir one_at_a_time_;
    test::ScratchDir in_flight_;
    test::RunResult expected_;
};

class NamesInFlight : public testing::TestWithParam<NamesCase> {};

// Every file's report replaces an earlier one, so that each commit may be in
// flight, held until the next matrix file has been opened: that file may be
// the entry the commit replaces, reached by its name, through a link or by
// another spelling of its directory. The run is compared with the same run
// in another directory, committing each report in its turn.
TEST_P(NamesInFlight, GiveWhatCommittingEachInItsTurnGives) {
    const SideBySide runs(GetParam(), false);
    CommitsHeld commits(1);
    const test::RunResult result = runs.run_in_flight();
    if (commits.commits() == 0)
        GTEST_SKIP() << "commits run one at a time on this file system";
    runs.expect_the_same(result);
}

// a.pct holds a matrix of its own before the run, so that reading it before
// and after its replacement give different runs.
INSTANTIATE_TEST_SUITE_P(
    Commits, NamesInFlight,
    testing::Values(
        NamesCase{"TheReportIsTheNextMatrixFile",
                  {{"a.mtx", example}, {"a.pct", example}},
                  {"a.mtx", "a.pct"}},
        NamesCase{
            "TheNextMatrixFileLinksToTheReport",
            {{"a.mtx", example}, {"a.pct", example}, {"b.mtx", "-> a.pct"}, {"b.pct", earlier}},
            {"a.mtx", "b.mtx"}},
        NamesCase{
            "TheNextMatrixFileIsAnotherNameOfTheReplacedFile",
            {{"a.mtx", example}, {"a.pct", example}, {"b.mtx", "=> a.pct"}, {"b.pct", earlier}},
            {"a.mtx", "b.mtx"}},
        NamesCase{"AFileNamedTwice", {{"a.mtx", example}, {"a.pct", earlier}}, {"a.mtx", "a.mtx"}},
        NamesCase{"TheReportIsTheMatrixFileOfTheFileNamedAfterIt",
                  {{"a.mtx", example}, {"a.pct", example}, {"a.pct.pct", earlier}},
                  {"a.mtx", "a.pct", "a.mtx"}},
        NamesCase{"OneDirectoryNamedTwoWays",
                  {{"d/a.mtx", example}, {"d/a.pct", example}, {"d/a.pct.pct", earlier}},
                  {"d/a.mtx", "./d/../d//a.pct"}},
        NamesCase{
            "OneDirectoryReachedThroughALink",
            {{"d/a.mtx", example}, {"d/a.pct", example}, {"d/a.pct.pct", earlier}, {"l", "-> d"}},
            {"d/a.mtx", "l/a.pct"}}),
    test::NamedByField());

// A commit that fails in flight says so where the file's refusal stands in
// a run that commits each in its turn: after the file's own messages and
// before the next file's, though the next files were worked on meanwhile.
// Here every commit waits until c.mtx is opened, and then b.pct is found to
// be a directory.
TEST(CommitsInFlight, AFailedCommitIsToldInItsPlace) {
    test::ScratchDir dir;
    test::write_files(dir.path(), {{"a.mtx", example},
                                   {"b.mtx", example},
                                   {"c.mtx", example},
                                   {"a.pct", earlier},
                                   {"b.pct", earlier},
                                   {"c.pct", earlier}});
    const fs::path b_report = dir / "b.pct";
    CommitsHeld commits(2, [&b_report](int opens) {
        if (opens == 2) {
            fs::remove(b_report);
            fs::create_directory(b_report);
        }
    });
    const test::RunResult result = test::run_in_process(dir.path(), {"a.mtx", "b.mtx", "c.mtx"});
    if (commits.commits() == 0)
        GTEST_SKIP() << "commits run one at a time on this file system";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, working("a.mtx") + working("b.mtx") +
                              test::cannot_write("b.pct", "b.mtx", "Is a directory") +
                              test::continue_notice + working("c.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("a.pct") + replacing("b.pct") + replacing("c.pct"));
    EXPECT_EQ(test::snapshot(dir.path()), (test::Files{{"a.mtx", example},
                                                       {"b.mtx", example},
                                                       {"c.mtx", example},
                                                       {"a.pct", example_report},
                                                       {"b.pct", "<dir>"},
                                                       {"c.pct", example_report}}));
}

// Whether the commit held back may go on: once the FIFO's writer has looked,
// or once the program waits for the commit.
struct CommitGate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    int commits = 0;
};
CommitGate* commit_gate = nullptr;

void wait_at_commit_gate() {
    std::unique_lock locked(commit_gate->lock);
    ++commit_gate->commits;
    commit_gate->opened.wait(locked, [] { return commit_gate->open; });
}

void open_commit_gate() {
    const std::lock_guard locked(commit_gate->lock);
    commit_gate->open = true;
    commit_gate->opened.notify_all();
}

// A FIFO is opened only once every earlier commit has ended, so that its
// writer, whose open waits for the tool's, finds every earlier report in
// place. The commit of a.pct waits until the writer has looked at a.pct, or
// until the program waits for the commit.
TEST(CommitsInFlight, AFifoIsOpenedOnceEveryEarlierCommitHasEnded) {
    test::ScratchDir dir;
    test::write_files(dir.path(), {{"a.mtx", example}, {"a.pct", earlier}});
    const fs::path fifo = dir / "f.mtx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    CommitGate gate;
    commit_gate = &gate;
    rowshare::set_commit_hooks(&wait_at_commit_gate, nullptr, &open_commit_gate);
    std::string seen;
    std::thread writer([&] {
        const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        seen = test::read_file(dir / "a.pct");
        open_commit_gate();
        for (std::size_t written = 0; written < example.size();) {
            const ssize_t wrote =
                ::write(descriptor, example.data() + written, example.size() - written);
            if (wrote <= 0)
                break;
            written += static_cast<std::size_t>(wrote);
        }
        ::close(descriptor);
    });
    const test::RunResult result = test::run_in_process(dir.path(), {"a.mtx", "f.mtx"});
    writer.join();
    rowshare::set_commit_hooks(nullptr, nullptr);
    commit_gate = nullptr;
    if (gate.commits == 0)
        GTEST_SKIP() << "commits run one at a time on this file system";
    EXPECT_EQ(seen, example_report);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, working("a.mtx") + working("f.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("a.pct"));
    EXPECT_EQ(test::read_file(dir / "f.pct"), example_report);
}

// A matrix whose report is large enough to be committed in flight as a new
// file: `rows` items of 20 responses, the counts made from `seed`.
std::string large_matrix(int rows, int seed) {
    constexpr int responses = 20;
    std::string matrix;
    for (int column = 1; column <= responses; ++column)
        matrix += "R" + std::to_string(column) + " ";
    matrix += "TOTAL\n";
    std::vector<long> column_totals(responses, 0);
    for (int row = 1; row <= rows; ++row) {
        matrix += "ITEM" + std::to_string(row);
        long total = 0;
        for (int column = 0; column < responses; ++column) {
            const long count = (row * 7 + column * 13 + seed) % 97;
            matrix += " " + std::to_string(count);
            total += count;
            column_totals[static_cast<std::size_t>(column)] += count;
        }
        matrix += " " + std::to_string(total) + "\n";
    }
    matrix += "TOTAL";
    long grand_total = 0;
    for (const long total : column_totals) {
        matrix += " " + std::to_string(total);
        grand_total += total;
    }
    return matrix + " " + std::to_string(grand_total) + "\n";
}
const std::string large = large_matrix(300, 0);
const std::string other_large = large_matrix(310, 5);

class NewReportsInFlight : public testing::TestWithParam<NamesCase> {};

// No report is there before the run, and each is large enough to be made in
// flight: it is held until the program waits for it, so that any file after
// it that reaches its name, by that name, through a link or by another
// spelling of its directory, is worked on while the report is not yet there
// unless the program waits. The run, its two streams joined, is compared with
// the same run in another directory, committing each report in its turn.
TEST_P(NewReportsInFlight, GiveWhatCommittingEachInItsTurnGives) {
    const SideBySide runs(GetParam(), true);
    CommitGate gate;
    commit_gate = &gate;
    rowshare::set_commit_hooks(&wait_at_commit_gate, nullptr, &open_commit_gate);
    const test::RunResult result = runs.run_in_flight();
    rowshare::set_commit_hooks(nullptr, nullptr);
    commit_gate = nullptr;
    if (gate.commits == 0)
        GTEST_SKIP() << "commits run one at a time on this file system";
    runs.expect_the_same(result);
}

// a.txt is another matrix file whose report is a.pct.
INSTANTIATE_TEST_SUITE_P(
    Commits, NewReportsInFlight,
    testing::Values(
        NamesCase{"TheReportIsTheNextMatrixFile", {{"a.mtx", large}}, {"a.mtx", "a.pct"}},
        NamesCase{"AFileNamedTwice", {{"a.mtx", large}}, {"a.mtx", "a.mtx"}},
        NamesCase{"TwoMatrixFilesOfOneReport",
                  {{"a.mtx", large}, {"a.txt", other_large}},
                  {"a.mtx", "a.txt"}},
        NamesCase{"TheNextMatrixFileLinksToTheReport",
                  {{"a.mtx", large}, {"b.mtx", "-> a.pct"}},
                  {"a.mtx", "b.mtx"}},
        NamesCase{"TheNextReportLinksToTheReport",
                  {{"a.mtx", large}, {"b.mtx", other_large}, {"b.pct", "-> a.pct"}},
                  {"a.mtx", "b.mtx"}},
        NamesCase{"TheReportIsTheMatrixFileOfTheFileNamedAfterIt",
                  {{"a.mtx", large}, {"a.pct.pct", earlier}},
                  {"a.mtx", "a.pct", "a.mtx"}},
        NamesCase{"OneDirectoryNamedTwoWays",
                  {{"d/a.mtx", large}, {"d/a.txt", other_large}},
                  {"d/a.mtx", "./d/../d//a.pct", "d//./a.txt"}},
        NamesCase{"OneDirectoryReachedThroughALink",
                  {{"d/a.mtx", large}, {"d/a.txt", other_large}, {"l", "-> d"}},
                  {"d/a.mtx", "l/a.pct", "l/a.txt"}},
        NamesCase{"ASmallReportAfterALargeOne",
                  {{"a.mtx", large}, {"a.txt", example}},
                  {"a.mtx", "a.txt", "a.pct"}}),
    test::NamedByField());

// Another run may make the report's entry while a new report is in flight:
// the report replaces it, its warning told where a run that commits each
// report in its turn tells it, before the next file's messages; and a later
// matrix file of that name is the report, not the entry the other run made.
// a.pct is made once b.mtx has been opened, and the commit of a.pct waits
// until the next file is opened or until the program waits for it.
TEST(CommitsInFlight, AnEntryMadeMeanwhileIsReplacedAndWarnedOfInItsPlace) {
    test::ScratchDir one_at_a_time;
    test::write_files(one_at_a_time.path(), {{"a.mtx", large}});
    test::RunResult report_read;
    {
        const OneAtATime sequential;
        report_read = test::run_in_process_joined(one_at_a_time.path(), {"a.mtx", "a.pct"});
    }
    test::ScratchDir dir;
    test::write_files(dir.path(), {{"a.mtx", large}, {"b.mtx", example}});
    const fs::path report = dir / "a.pct";
    CommitsHeld commits(
        2,
        [&report](int opens) {
            if (opens == 1)
                test::write_file(report, earlier);
        },
        true);
    const test::RunResult result =
        test::run_in_process_joined(dir.path(), {"a.mtx", "b.mtx", "a.pct"});
    if (commits.commits() == 0)
        GTEST_SKIP() << "commits run one at a time on this file system";
    EXPECT_EQ(result.status, report_read.status);
    EXPECT_EQ(result.out, working("a.mtx") + replacing("a.pct") + working("b.mtx") +
                              report_read.out.substr(working("a.mtx").size()));
    test::Files expected = test::snapshot(one_at_a_time.path());
    expected["b.mtx"] = example;
    expected["b.pct"] = example_report;
    EXPECT_EQ(test::snapshot(dir.path()), expected);
}

// A signal that ends the run while commits are in flight removes every
// temporary file they named, and leaves each report whole: the old one or
// the new one. (Which of them were committed depends on the threads.)
TEST(CommitsInFlight, ASignalLeavesEachReportOldOrNewAndNoTemporaryFile) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
    std::vector<std::string> args;
    for (const std::string& name : names) {
        test::write_files(dir.path(), {{name + ".mtx", example}, {name + ".pct", earlier}});
        args.push_back(name + ".mtx");
    }
    const auto result = test::launch(
        test::fault_program(dir.path(), args,
                            {{"ROWSHARE_COMMITS_IN_FLIGHT", "4"},
                             {"ROWSHARE_SIGNAL_AFTER_LINK", std::to_string(SIGTERM)}}));
    EXPECT_EQ(result.status, 128 + SIGTERM);
    const test::Files left = test::snapshot(dir.path());
    EXPECT_EQ(left.size(), 2 * names.size());
    for (const std::string& name : names) {
        EXPECT_EQ(left.at(name + ".mtx"), example);
        const std::string& report = left.at(name + ".pct");
        EXPECT_TRUE(report == earlier || report == example_report) << name << ".pct: " << report;
    }
}

// A file system mounted for a test, where this process may mount one;
// unmounted after it.
class Mounted {
  public:
    explicit Mounted(const fs::path& at) : at_(at) { fs::create_directories(at); }
    ~Mounted() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    bool mount(const char* type, const char* options = nullptr) {
        mounted_ = ::mount("none", at_.c_str(), type, 0, options) == 0;
        return mounted_;
    }
    // An image made by `make` (a shell command given the image's path),
    // mounted through a loop device.
    bool mount_image(const std::string& make, const fs::path& image) {
        const std::string command = make + " '" + image.string() +
                                    "' >/dev/null 2>&1 && mount -o loop '" + image.string() +
                                    "' '" + at_.string() + "' >/dev/null 2>&1";
        mounted_ = std::system(command.c_str()) == 0;
        return mounted_;
    }

  private:
    fs::path at_;
    bool mounted_ = false;
};

bool names_are_exact_in(const fs::path& dir) {
    rowshare::Directory directory;
    return directory.open_directory(dir.string()) && directory.names_are_exact();
}

// Commits go in flight only where no name can alias another: on ext4
// (unless the directory folds case), tmpfs and btrfs; on any other file
// system (ramfs here stands for them), each commits in its turn.
TEST(CommitsInFlight, OverlapOnlyOnFileSystemsKnownNotToAliasNames) {
    if (!test::running_as_root())
        GTEST_SKIP() << "mounting a file system takes root";
    test::ScratchDir dir;
    Mounted tmpfs(dir / "tmpfs");
    Mounted ramfs(dir / "ramfs");
    if (!tmpfs.mount("tmpfs") || !ramfs.mount("ramfs"))
        GTEST_SKIP() << "this process may not mount file systems";
    EXPECT_TRUE(names_are_exact_in(dir / "tmpfs"));
    EXPECT_FALSE(names_are_exact_in(dir / "ramfs"));

    for (const std::string where : {"tmpfs", "ramfs"}) {
        SCOPED_TRACE(where);
        test::write_files(dir / where, {{"a.mtx", example}, {"a.pct", earlier}});
        CommitsHeld commits(0);
        const test::RunResult result = test::run_in_process(dir / where, {"a.mtx"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, working("a.mtx") + "\n");
        EXPECT_EQ(result.out, replacing("a.pct"));
        EXPECT_EQ(test::read_file(dir / where / "a.pct"), example_report);
        EXPECT_EQ(commits.commits(), where == "tmpfs" ? 1 : 0);
    }
}

// A new report that the disk has no room for fails in flight, where its
// last bytes are written: that is told in its place, before the next file's
// messages, and nothing of it is left. The disk holds the matrix files and
// the small report, not the large one.
TEST(CommitsInFlight, ANewReportTheDiskHasNoRoomForIsToldInItsPlace) {
    if (!test::running_as_root())
        GTEST_SKIP() << "mounting a file system takes root";
    test::ScratchDir dir;
    Mounted disk(dir / "disk");
    if (!disk.mount("tmpfs", "size=64k"))
        GTEST_SKIP() << "this process may not mount file systems";
    const fs::path where = dir / "disk";
    test::write_files(where, {{"a.mtx", large}, {"b.mtx", example}});
    CommitsHeld commits(1);
    const test::RunResult result = test::run_in_process_joined(where, {"a.mtx", "b.mtx"});
    EXPECT_EQ(commits.commits(), 1);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, working("a.mtx") +
                              test::cannot_write("a.pct", "a.mtx", "No space left on device") +
                              test::continue_notice + working("b.mtx") + "\n");
    EXPECT_EQ(test::snapshot(where),
              (test::Files{{"a.mtx", large}, {"b.mtx", example}, {"b.pct", example_report}}));
}

// A directory that folds case makes "A.PCT" the entry "a.pct": there each
// report commits in its turn, and the run is that of a run that commits
// each in its turn.
TEST(CommitsInFlight, ADirectoryThatFoldsCaseCommitsEachInItsTurn) {
    if (!test::running_as_root())
        GTEST_SKIP() << "mounting a file system takes root";
    test::ScratchDir dir;
    Mounted casefold(dir / "casefold");
    const fs::path image = dir / "ext4.img";
    if (!casefold.mount_image(
            "truncate -s 16M '" + image.string() + "' && mkfs.ext4 -q -O casefold", image))
        GTEST_SKIP() << "this system cannot mount a file system that folds case "
                        "(ext4 with casefold)";
    const Layout layout = {{"a.mtx", example}, {"a.pct", example}, {"a.pct.pct", earlier}};
    const std::vector<std::string> args = {"a.mtx", "A.PCT"};
    std::vector<fs::path> folded;
    for (const char* name : {"one_at_a_time", "in_flight"}) {
        folded.push_back(dir / "casefold" / name);
        fs::create_directory(folded.back());
        if (std::system(("chattr +F '" + folded.back().string() + "' >/dev/null 2>&1").c_str()) !=
            0)
            GTEST_SKIP() << "the directory cannot be made to fold case";
        lay_out(folded.back(), layout);
    }
    EXPECT_FALSE(names_are_exact_in(folded[1]));
    test::RunResult expected;
    {
        const OneAtATime sequential;
        expected = test::run_in_process(folded[0], args);
    }
    CommitsHeld commits(1);
    const test::RunResult result = test::run_in_process(folded[1], args);
    EXPECT_EQ(commits.commits(), 0);
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.err, expected.err);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(test::snapshot(folded[1]), test::snapshot(folded[0]));
}

} // namespace
