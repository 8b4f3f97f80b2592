// Helpers shared by the tests: scratch directories, whole files, and runs of
// the tool in process and as a separate program.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dos_text_input.h"
#include "messages.h"

namespace test {

// A fresh directory, removed with everything in it at the end of the test;
// kept (and its path written) when the test has failed and the environment
// variable ROWSHARE_KEEP_SCRATCH is set.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::string& bytes);
// Each of `files` (names relative to `dir`, with their bytes).
void write_files(const std::filesystem::path& dir, const std::map<std::string, std::string>& files);
std::string read_file(const std::filesystem::path& path);

// Every regular file and link below `root` (names relative to it) with its
// bytes; a link shows as "-> target", a directory as "<dir>", a FIFO as
// "<fifo>".
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

// Where two texts first differ (npos when they are equal): to report that
// rather than texts of many kilobytes.
std::size_t first_difference(const std::string& a, const std::string& b);

struct RunResult {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the tool in this process, in directory `cwd`, on `args` (without the
// program name), reading matrix files `block_size` bytes at a time. The
// status is what main returns.
RunResult run_in_process(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                         std::size_t block_size = rowshare::DosTextInput::default_block_size);

// The same with stdout and stderr joined into one stream, as `2>&1` joins
// them: `out` holds them both, in the order they were written.
RunResult run_in_process_joined(const std::filesystem::path& cwd,
                                const std::vector<std::string>& args);

// Runs the built program in directory `cwd`, as test::launch() (launch.h)
// does with nothing more asked of it. The status is the exit status the shell
// sees.
RunResult run_binary(const std::filesystem::path& cwd, const std::vector<std::string>& args);

// The same for another built program, given by its path at build time.
RunResult run_program(const std::string& built_path, const std::filesystem::path& cwd,
                      const std::vector<std::string>& args);

// Where a built program is: its path at build time, unless ROWSHARE_BINARY_DIR
// names a directory that holds copies of the built programs (their names end
// in ROWSHARE_EXE_SUFFIX, such as ".exe", where that is set).
std::string program_path(const std::string& built_path);

// The programs are Windows programs, run by the command ROWSHARE_RUNNER
// (such as "wine"). Their console streams are text-mode streams there, whose
// line ends are CR LF: the runs check that every line end of them is CR LF
// and hands them over with LF line ends, so that the same expected bytes serve
// on both systems. Percentage files are DOS text on both and compared as they
// are.
bool running_windows_programs();
// The command that runs them (ROWSHARE_RUNNER); empty when the programs are
// Linux programs.
std::string windows_runner();
// What a program wrote to a console stream, with LF line ends.
std::string console_text(const std::string& text);

// The fixture `name` under tests/data (or under the directory that the
// environment variable ROWSHARE_TEST_DATA names).
std::string fixture(const std::string& name);

// The bundled examples: examples/, or the directory ROWSHARE_EXAMPLES names.
std::filesystem::path examples_directory();

bool running_as_root();

// Whether the tests and the programs were built with the sanitizers.
bool sanitized_build();

// Whether files without a name can be made in `dir` (and named later), as the
// tool makes its new files where it can.
bool unnamed_files_work_in(const std::filesystem::path& dir);

// The permission bits of the entry `path` (not followed), all twelve.
unsigned mode_of(const std::filesystem::path& path);

// `bytes` with control and non-ASCII bytes escaped, cut to `limit` characters:
// for naming test cases.
std::string visible(const std::string& bytes, std::size_t limit = 48);

// A DOS text input stream over `bytes`, a file in memory, read `block_size`
// bytes at a time.
class TextInput {
  public:
    explicit TextInput(const std::string& bytes,
                       std::size_t block_size = rowshare::DosTextInput::default_block_size);
    rowshare::DosTextInput& operator*() { return input_; }
    rowshare::DosTextInput* operator->() { return &input_; }

  private:
    rowshare::DosTextInput input_;
};

// Everything left in `input`.
std::string read_all(rowshare::DosTextInput& input);

} // namespace test
