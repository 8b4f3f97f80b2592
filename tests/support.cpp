/*
 * Gives the tests scratch directories, whole-file reading and writing, ways to run the tool, and
 * text conversions for comparing and showing results. The tool runs either inside this process,
 * where run_with_streams builds the argument list and changes directory around rowshare::run, or
 * as a separate program through launch. Environment variables can redirect the fixtures, examples
 * and programs, and a non-empty ROWSHARE_RUNNER makes the tests treat the programs as Windows
 * ones.
 */
#include "support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "descriptor.h"
#include "launch.h"
#include "rowshare.h"

namespace fs = std::filesystem;

namespace test {

ScratchDir::ScratchDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate =
            fs::temp_directory_path() / ("rowshare-test-" + std::to_string(random()));
        // False means that the name is already taken, so another number is tried; any other
        // failure throws at once.
        if (fs::create_directory(candidate)) {
            // Links in the temporary path are resolved, so that tests can compare this path with
            // the ones the system reports for open files.
            path_ = fs::canonical(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}

ScratchDir::~ScratchDir() {
    // Kept for a look at what a failed test left, when asked for.
    if (testing::Test::HasFailure() && std::getenv("ROWSHARE_KEEP_SCRATCH") != nullptr) {
        std::fprintf(stderr, "scratch directory kept: %s\n", path_.c_str());
        return;
    }
    // Errors go into a code that nobody reads, because a destructor must not throw. Each directory
    // gets its permissions when it is visited, before the increment descends into it. Links are
    // left out, since setting permissions would follow them to a target that may lie outside.
    std::error_code ignored;
    // Directories made read-only by a test must be writable again to be removed.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

void write_files(const fs::path& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files)
        write_file(dir / name, bytes);
}

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    // For an empty file this sets the fail bit on `bytes`, which does not matter: str() still
    // gives the empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        // The link test comes first, because is_directory and is_fifo follow links. A fifo is only
        // named, as opening it to read could wait forever for a writer. The marks for directories
        // and links are those lay_out takes, so its input and a snapshot can be compared directly.
        if (entry.is_symlink())
            files[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            files[name] = "<dir>";
        else if (entry.is_fifo())
            files[name] = "<fifo>";
        else
            files[name] = read_file(entry.path());
    }
    return files;
}

// "abc" and "abd" give 2. When one string begins the other, the result is the shorter length, so
// "ab" and "abc" also give 2; equal strings give npos.
std::size_t first_difference(const std::string& a, const std::string& b) {
    const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return in_a == a.end() && in_b == b.end() ? std::string::npos
                                              : static_cast<std::size_t>(in_a - a.begin());
}

namespace {

// The working directory belongs to the whole process, so no other thread may rely on it while one
// of these lives. The saved directory must still exist at the end.
class CurrentDirectory {
  public:
    explicit CurrentDirectory(const fs::path& cwd) : saved_(fs::current_path()) {
        fs::current_path(cwd);
    }
    ~CurrentDirectory() { fs::current_path(saved_); }

  private:
    fs::path saved_;
};

// The tool's status, run in `cwd` on `args` with its messages on `err` and
// `out`.
int run_with_streams(const fs::path& cwd, const std::vector<std::string>& args, std::ostream& err,
                     std::ostream& out, std::size_t block_size) {
    // The pointers refer to the strings in `args`, which must outlive the run. The closing null is
    // not counted, as in main: two arguments make four entries and a count of 3.
    std::vector<const char*> argv{"rowshare"};
    for (const auto& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    CurrentDirectory in(cwd);
    return rowshare::run(static_cast<int>(argv.size() - 1), argv.data(), err, out, block_size);
}

} // namespace

RunResult run_in_process(const fs::path& cwd, const std::vector<std::string>& args,
                         std::size_t block_size) {
    std::ostringstream err;
    std::ostringstream out;
    RunResult result;
    result.status = run_with_streams(cwd, args, err, out, block_size);
    result.err = err.str();
    result.out = out.str();
    return result;
}

// Both streams go to one buffer, as a shell's 2>&1 joins them.
RunResult run_in_process_joined(const fs::path& cwd, const std::vector<std::string>& args) {
    // Neither stream holds characters of its own, so the texts stand in the order they were
    // written. `err` of the result stays empty.
    std::stringbuf joined;
    std::ostream err(&joined);
    std::ostream out(&joined);
    RunResult result;
    result.status =
        run_with_streams(cwd, args, err, out, rowshare::DosTextInput::default_block_size);
    result.out = joined.str();
    return result;
}

namespace {

// An unset variable and an empty one look the same to the callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

} // namespace

// Console text of a Windows program with its CR LF line ends made LF; a line
// end without CR makes the test fail.
std::string from_windows_console(const std::string& text) {
    std::string converted;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR right before an LF is dropped; a lone CR stays. Thus CR CR LF becomes CR LF,
        // and the extra CR shows in the comparison.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ADD_FAILURE() << "a console line end without CR at byte " << i;
        converted += text[i];
    }
    return converted;
}

std::string console_text(const std::string& text) {
    return running_windows_programs() ? from_windows_console(text) : text;
}

std::string fixture(const std::string& name) {
    const std::string moved = environment("ROWSHARE_TEST_DATA");
    return read_file(fs::path(moved.empty() ? ROWSHARE_TEST_DATA : moved) / name);
}

fs::path examples_directory() {
    const std::string moved = environment("ROWSHARE_EXAMPLES");
    return moved.empty() ? fs::path(ROWSHARE_EXAMPLES) : fs::path(moved);
}

bool running_windows_programs() {
    return !windows_runner().empty();
}

std::string windows_runner() {
    return environment("ROWSHARE_RUNNER");
}

// With the directory /win and the suffix .exe, /build/rowshare becomes /win/rowshare.exe. The
// suffix counts only when a directory is set.
std::string program_path(const std::string& built_path) {
    const std::string directory = environment("ROWSHARE_BINARY_DIR");
    if (directory.empty())
        return built_path;
    return (fs::path(directory) / fs::path(built_path).filename()).string() +
           environment("ROWSHARE_EXE_SUFFIX");
}

RunResult run_binary(const fs::path& cwd, const std::vector<std::string>& args) {
    return run_program(ROWSHARE_BINARY, cwd, args);
}

RunResult run_program(const std::string& built_path, const fs::path& cwd,
                      const std::vector<std::string>& args) {
    Launch run;
    run.program = built_path;
    run.cwd = cwd;
    run.args = args;
    return launch(run);
}

bool running_as_root() {
    return ::geteuid() == 0;
}

bool sanitized_build() {
#ifdef ROWSHARE_SANITIZED
    return true;
#else
    return false;
#endif
}

bool unnamed_files_work_in(const fs::path& dir) {
#ifdef O_TMPFILE
    // The file system of `dir` may refuse files without a name, so one is really opened there. It
    // vanishes when closed.
    const int descriptor = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    // Such a file is usually given its name through its entry in /proc/self/fd, so that directory
    // must be reachable too.
    return ::access("/proc/self/fd", X_OK) == 0;
#else
    return false;
#endif
}

unsigned mode_of(const fs::path& path) {
    struct stat status {};
    // lstat looks at a link itself, not its target. The mask keeps the set-ID and sticky bits and
    // drops the file type.
    if (::lstat(path.c_str(), &status) != 0)
        throw std::runtime_error("no entry " + path.string());
    return status.st_mode & 07777;
}

std::string visible(const std::string& bytes, std::size_t limit) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : bytes) {
        // The limit counts shown characters and is tested before each byte, so an escape may
        // overrun it. With limit 5, "ab" and two LFs give ab\x0a and then the dots.
        if (shown.size() >= limit) {
            shown += "...";
            break;
        }
        // A plain char may be negative, which would break the range test and the index into `hex`.
        // The backslash is escaped as well, so a shown \x always stands for a byte.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            shown += c;
        else
            shown += std::string("\\x") + hex[byte >> 4] + hex[byte & 15];
    }
    return shown;
}

TextInput::TextInput(const std::string& bytes, std::size_t block_size) : input_(block_size) {
    rowshare::Descriptor file(::memfd_create("rowshare-test-input", MFD_CLOEXEC));
    // Writing leaves the offset at the end, where a reader would find nothing, hence the seek back
    // to the start.
    if (!file.is_open() || !rowshare::write_all(file.get(), bytes.data(), bytes.size()) ||
        ::lseek(file.get(), 0, SEEK_SET) != 0)
        throw std::runtime_error("cannot make a file in memory");
    input_.open(std::move(file), true);
}

std::string read_all(rowshare::DosTextInput& input) {
    std::string bytes;
    // The value stays an int until it has been compared with end_of_input; narrowed first, a real
    // byte could be mistaken for the end.
    for (int byte = input.get(); byte != rowshare::end_of_input; byte = input.get())
        bytes += static_cast<char>(byte);
    return bytes;
}

} // namespace test
