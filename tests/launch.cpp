#include "launch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace test {

namespace {

// In the child: makes `descriptor` the stream `kind` asks for; a terminal
// is the pseudo-terminal named `terminal`, in raw mode, so that the bytes
// written reach its master as they are.
void set_up_stream(int descriptor, Stream kind, const fs::path& capture, bool for_writing,
                   const std::string& terminal) {
    int opened = -1;
    switch (kind) {
    case Stream::terminal: {
        opened = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
        termios mode{};
        if (opened < 0 || ::tcgetattr(opened, &mode) != 0)
            ::_exit(126);
        ::cfmakeraw(&mode);
        if (::tcsetattr(opened, TCSANOW, &mode) != 0)
            ::_exit(126);
        break;
    }
    case Stream::closed:
        ::close(descriptor);
        return;
    case Stream::captured:
        opened = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        break;
    case Stream::null:
        opened = ::open("/dev/null", for_writing ? O_WRONLY : O_RDONLY);
        break;
    case Stream::full:
        opened = ::open("/dev/full", O_WRONLY);
        break;
    case Stream::broken_pipe: {
        int ends[2];
        if (::pipe(ends) != 0)
            ::_exit(126);
        ::close(ends[0]);
        opened = ends[1];
        break;
    }
    }
    if (opened < 0)
        ::_exit(126);
    if (opened != descriptor) {
        ::dup2(opened, descriptor);
        ::close(opened);
    }
}

[[noreturn]] void become_program(const Launch& launch, const fs::path& capture,
                                 const std::string& terminal) {
    for (const auto& [name, value] : launch.environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    // The test's own signal state is not the program's.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ})
        ::signal(signal_number, SIG_DFL);
    for (const int signal_number : launch.ignored_signals)
        ::signal(signal_number, SIG_IGN);
    if (launch.umask)
        ::umask(*launch.umask);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const auto& [resource, value] : launch.limits) {
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0)
            ::_exit(125);
    }
    // A Windows program is started by its runner (wine), which turns the
    // arguments and the names on disk into wide characters by the locale:
    // UTF-8, as the tests write them.
    const std::string runner = windows_runner();
    if (!runner.empty())
        ::setenv("LC_ALL", "C.UTF-8", 1);
    const std::string program = program_path(launch.program);
    std::vector<char*> argv;
    if (!runner.empty())
        argv.push_back(const_cast<char*>(runner.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : launch.args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The streams last, so that nothing above writes to them.
    set_up_stream(0, launch.in, capture / "in", false, terminal);
    set_up_stream(1, launch.out, capture / "out", true, terminal);
    set_up_stream(2, launch.err, capture / "err", true, terminal);
    if (launch.as) {
        if (::setgroups(launch.as->groups.size(), launch.as->groups.data()) != 0 ||
            ::setgid(launch.as->group) != 0 || ::setuid(launch.as->user) != 0)
            ::_exit(124);
    }
    if (::chdir(launch.cwd.c_str()) != 0)
        ::_exit(123);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

std::string read_if_there(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) ? read_file(path) : std::string();
}

// Makes the FIFO. A Windows program (under Wine) opens it without waiting
// for a writer and takes a FIFO without one as empty; with a writer there it
// waits for the bytes: for it, the writing end is opened first, and returned.
int make_fifo(const fs::path& fifo) {
    if (::mkfifo(fifo.c_str(), 0644) != 0)
        throw std::runtime_error("cannot make the FIFO " + fifo.string());
    if (!running_windows_programs())
        return -1;
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (writer < 0)
        throw std::runtime_error("cannot open the FIFO " + fifo.string());
    return writer;
}

void pause_briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A new pseudo-terminal's master, and the name of its slave.
int open_terminal(std::string& slave) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    slave = ::ptsname(master);
    return master;
}

// Everything the program wrote to the terminal: its master reads what is
// buffered, then fails once no slave is open.
std::string read_terminal(int master) {
    std::string text;
    char buffer[4096];
    for (long got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

} // namespace

Started::Started(const Launch& launch) {
    std::string terminal;
    if (launch.out == Stream::terminal || launch.err == Stream::terminal) {
        terminal_ = open_terminal(terminal);
        out_is_terminal_ = launch.out == Stream::terminal;
    }
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("cannot fork");
    if (pid_ == 0)
        become_program(launch, capture_.path(), terminal);
}

Started::~Started() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0)
        ::close(terminal_);
}

RunResult Started::wait() {
    RunResult result;
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) != pid_)
        throw std::runtime_error("cannot wait for the program");
    pid_ = -1;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    result.out = console_text(read_if_there(capture_ / "out"));
    result.err = console_text(read_if_there(capture_ / "err"));
    if (terminal_ >= 0)
        (out_is_terminal_ ? result.out : result.err) = read_terminal(terminal_);
    return result;
}

RunResult launch(const Launch& launch) {
    Started started(launch);
    return started.wait();
}

void run_as(Launch& launch, const Credentials& who, const ScratchDir& programs) {
    fs::permissions(programs.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path copy = programs / fs::path(launch.program).filename();
    fs::copy_file(program_path(launch.program), copy);
    launch.program = copy.string();
    launch.as = who;
}

Launch fault_program(const fs::path& cwd, std::vector<std::string> args,
                     std::vector<std::pair<std::string, std::string>> environment) {
    Launch launch;
    launch.program = ROWSHARE_FAULT_BINARY;
    launch.cwd = cwd;
    launch.args = std::move(args);
    launch.environment = std::move(environment);
    return launch;
}

HeldRun::HeldRun(const fs::path& dir, const std::string& fifo, Launch launch)
    : dir_(dir), fifo_(dir / fifo), writer_(make_fifo(fifo_)), started_(launch) {
    // A test that feeds a program which ended gets an error, not SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (writer_ >= 0) {
        // Bytes fed before the program has the FIFO open would be lost with
        // the last writer: wait for it to open the FIFO for reading (until it
        // starts, the child of the fork holds the writing end too).
        const auto is_fifo = [this](const std::string& target) { return target == fifo_; };
        if (open_file_where(is_fifo, O_RDONLY).empty())
            throw std::runtime_error("the program never opened the FIFO");
        return;
    }
    // The program opens the FIFO for reading first; until then opening it
    // for writing without waiting fails.
    for (int tries = 0; tries < 60'000 && writer_ < 0; ++tries) {
        writer_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer_ < 0) {
            if (::waitpid(pid(), nullptr, WNOHANG) != 0)
                break;
            pause_briefly();
        }
    }
    if (writer_ < 0)
        throw std::runtime_error("the program never opened the FIFO");
    ::fcntl(writer_, F_SETFL, ::fcntl(writer_, F_GETFL) & ~O_NONBLOCK);
}

HeldRun::~HeldRun() {
    if (writer_ >= 0)
        ::close(writer_);
}

void HeldRun::feed(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::write(writer_, bytes.data() + done, bytes.size() - done);
        if (sent <= 0)
            return; // the program ended: the test sees that in its results
        done += static_cast<std::size_t>(sent);
    }
}

std::string HeldRun::open_file(int descriptor) const {
    std::error_code error;
    const fs::path link = "/proc/" + std::to_string(pid()) + "/fd/" + std::to_string(descriptor);
    const fs::path target = fs::read_symlink(link, error);
    return error ? std::string() : target.string();
}

namespace {

// How the descriptor shown at `entry` (in /proc/PID/fd) is open: O_RDONLY,
// O_WRONLY or O_RDWR, or -1 when that cannot be told.
int access_mode_of(const fs::path& entry) {
    const fs::path info = entry.parent_path().parent_path() / "fdinfo" / entry.filename();
    // The descriptor may be closed at any moment (Wine opens and closes its
    // own all along): a file that is gone, or cannot be read, tells nothing.
    std::ifstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("flags:"))
            return static_cast<int>(std::stol(line.substr(6), nullptr, 8) & O_ACCMODE);
    return -1;
}

} // namespace

std::string HeldRun::open_file_where(const std::function<bool(const std::string&)>& wanted,
                                     int access_mode) {
    const std::string proc = "/proc/" + std::to_string(pid()) + "/fd";
    for (int tries = 0; tries < 60'000; ++tries) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(proc, error)) {
            std::error_code ignored;
            const std::string target = fs::read_symlink(entry.path(), ignored).string();
            // The program also holds the directories it works in.
            if (wanted(target) && !fs::is_directory(entry.path(), ignored) &&
                (access_mode < 0 || access_mode_of(entry.path()) == access_mode))
                return entry.path().string();
        }
        if (error) // the program has ended
            break;
        pause_briefly();
    }
    return "";
}

std::string HeldRun::wait_for_output_file() {
    const std::string inside = dir_.string() + "/";
    const std::string found = open_file_where([&](const std::string& target) {
        return target.starts_with(inside) && target != fifo_.string();
    });
    if (found.empty())
        ADD_FAILURE() << "the program never opened its percentage file";
    return found;
}

RunResult HeldRun::finish(const std::string& rest) {
    feed(rest);
    ::close(writer_);
    writer_ = -1;
    return started_.wait();
}

std::vector<std::string> entries_other_than(const fs::path& dir,
                                            const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end())
            others.push_back(name);
    }
    return others;
}

} // namespace test
