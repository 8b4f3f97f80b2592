// Starting the built program as the tests need it: with its standard streams
// captured, closed, broken or full, with signals ignored, limits set or other
// credentials; and held in the middle of a file by a matrix file that is a
// FIFO, so that a test can act at a known point of the run. The tests run on
// Linux; the programs may be Windows programs, run by Wine (support.h), but
// for whatever is named for POSIX systems only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support.h"

// Skips a test that starts programs with these means when the tests run the
// Windows build.
#define ONLY_FOR_LINUX_PROGRAMS()                                                                  \
    if (test::running_windows_programs())                                                          \
    GTEST_SKIP() << "descriptors, signals, limits and attributes of POSIX systems"

namespace test {

enum class Stream {
    captured,    // read back after the run
    null,        // /dev/null
    closed,      // not open at all
    broken_pipe, // a pipe whose reading end is closed
    full,        // /dev/full: every write fails with ENOSPC
    terminal,    // a pseudo-terminal in raw mode, whose output is read back
};

struct Credentials {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups; // supplementary
};

struct Launch {
    std::string program = ROWSHARE_BINARY; // the path at build time
    std::filesystem::path cwd;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> environment; // added to the test's own
    Stream in = Stream::null;
    Stream out = Stream::captured;
    Stream err = Stream::captured;
    std::vector<int> ignored_signals;
    std::vector<std::pair<int, rlim_t>> limits; // resource, soft and hard limit
    std::optional<Credentials> as;              // needs root
    std::optional<mode_t> umask;                // the test's own when not set
};

// A started program; killed and reaped at the end of its scope if it still
// runs.
class Started {
  public:
    explicit Started(const Launch& launch);
    ~Started();
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for its end. The status is its exit status, or 128 plus the
    // number of the signal that ended it, as a shell reports it.
    RunResult wait();

  private:
    ScratchDir capture_;
    pid_t pid_ = -1;
    // The pseudo-terminal's master, where a stream is one.
    int terminal_ = -1;
    bool out_is_terminal_ = false;
};

RunResult launch(const Launch& launch);

// The user nobody and the group nogroup, with no other groups.
inline const Credentials nobody{65534, 65534, {}};

// Makes `launch` run as user `who` (which needs root), from a copy of its
// program in `programs`, a directory any user may enter: the build tree may be
// closed to other users.
void run_as(Launch& launch, const Credentials& who, const ScratchDir& programs);

// The fault program (tests/fault_main.cpp) in `cwd` on `args`, with the
// switches `environment` (tests/fault_seams.h).
Launch fault_program(const std::filesystem::path& cwd, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> environment);

// The program run with `fifo`, made in `dir`, as its first matrix file: it
// reads what the test feeds and waits for more, so that the test can act
// while the program holds its new percentage file open.
class HeldRun {
  public:
    HeldRun(const std::filesystem::path& dir, const std::string& fifo, Launch launch);
    ~HeldRun();
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;

    pid_t pid() const { return started_.pid(); }
    void feed(const std::string& bytes);
    // Waits until the program has a file open below the directory other than
    // the FIFO and the directories, its new percentage file, and returns where
    // /proc shows it; empty (with a test failure) if the program ended first.
    std::string wait_for_output_file();
    // The file the program has open as descriptor `descriptor`, as /proc shows it.
    std::string open_file(int descriptor) const;
    // Feeds `rest`, ends the FIFO's input and waits for the program's end.
    RunResult finish(const std::string& rest = "");
    // Waits for the program's end with the FIFO's writing end still open, as
    // a writer that has more to say holds it.
    RunResult wait_with_the_fifo_open() { return started_.wait(); }

  private:
    // Waits until the program has a file open whose path /proc shows is
    // `wanted` (and, unless it is -1, open in `access_mode`), and returns
    // where; empty if the program ended first.
    std::string open_file_where(const std::function<bool(const std::string&)>& wanted,
                                int access_mode = -1);

    std::filesystem::path dir_;
    std::filesystem::path fifo_;
    int writer_ = -1; // opened before the program starts where it needs that
    Started started_;
};

// The names of the entries of `dir` other than `known`.
std::vector<std::string> entries_other_than(const std::filesystem::path& dir,
                                            const std::vector<std::string>& known);

} // namespace test
