// The clean-up on POSIX systems: one handler for every signal whose default
// action ends the process, run on a stack of its own so that it also runs
// when the stack has overflowed. It removes the temporary file through the
// directory's descriptor, then lets the signal end the process.
#include "temporary_cleanup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "directory.h"

namespace rowshare {

namespace {

// Besides the real-time signals. SIGPIPE and SIGXFSZ are not among them: the
// tool ignores both, so that a closed pipe or a file size limit is an error of
// the write.
constexpr int fixed_fatal_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
    SIGUSR1,   SIGSEGV, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSYS
    SIGSYS,
#endif
};

template <typename Each> void for_each_fatal_signal(Each each) {
    for (const int signal_number : fixed_fatal_signals)
        each(signal_number);
#ifdef SIGRTMIN
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        each(signal_number);
#endif
}

// Raised by a fault of the program's own: never held back, since a fault
// while one is held back ends the process at once.
bool is_synchronous(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

// The signals held back while the handler runs, and while a temporary name
// changes.
const sigset_t& asynchronous_signals() {
    static const sigset_t signals = [] {
        sigset_t set;
        sigemptyset(&set);
        for_each_fatal_signal([&set](int signal_number) {
            if (!is_synchronous(signal_number))
                sigaddset(&set, signal_number);
        });
        return set;
    }();
    return signals;
}

// The record: the directory's descriptor (no_directory when no temporary
// file has a name; AT_FDCWD, the current directory, is another value) and the
// name, complete whenever the descriptor is set.
std::array<char, 256> temporary_name;
constexpr int no_directory = -1;
volatile std::sig_atomic_t temporary_directory = no_directory;

// While a temporary name changes (the file takes or loses one, and the
// record follows), an asynchronous signal is held back by the handler
// itself, at no cost of a system call: it notes the signal and returns, and
// the signal is raised again once the change is over.
volatile std::sig_atomic_t names_changing = 0;
volatile std::sig_atomic_t held_signal = 0;

// What each signal did when the program started.
std::array<struct sigaction, NSIG> found_at_start;

// The handler's own stack, where nobody else has set one.
alignas(16) std::array<char, 64 * 1024> handler_stack;

extern "C" void remove_temporary_then_end(int signal_number, siginfo_t* info, void* context) {
    if (names_changing != 0 && !is_synchronous(signal_number)) {
        if (held_signal == 0)
            held_signal = signal_number;
        return;
    }
    const int saved_errno = errno;
    const int directory = temporary_directory;
    if (directory != no_directory) {
        temporary_directory = no_directory;
        ::unlinkat(directory, temporary_name.data(), 0);
    }
    errno = saved_errno;
    const struct sigaction& found = found_at_start[static_cast<std::size_t>(signal_number)];
    if ((found.sa_flags & SA_SIGINFO) != 0) {
        found.sa_sigaction(signal_number, info, context);
        return;
    }
    if (found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN) {
        found.sa_handler(signal_number);
        return;
    }
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    // Delivered by its default action at once (a synchronous signal is not
    // held back in its own handler) or as soon as this handler returns.
    ::raise(signal_number);
}

void use_handler_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return; // one set by whoever was here first (a sanitizer)
    stack_t own{};
    own.ss_sp = handler_stack.data();
    own.ss_size = handler_stack.size();
    ::sigaltstack(&own, nullptr);
}

int held_depth = 0;

} // namespace

void remove_temporary_file_on_fatal_signals() {
    use_handler_stack();
    const sigset_t& asynchronous = asynchronous_signals();
    for_each_fatal_signal([&asynchronous](int signal_number) {
        struct sigaction& found = found_at_start[static_cast<std::size_t>(signal_number)];
        if (::sigaction(signal_number, nullptr, &found) != 0 ||
            ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN))
            return; // ignored by whoever started the tool (nohup): it stays ignored
        struct sigaction handling {};
        handling.sa_sigaction = &remove_temporary_then_end;
        handling.sa_mask = asynchronous;
        handling.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        if (is_synchronous(signal_number))
            handling.sa_flags |= SA_NODEFER;
        ::sigaction(signal_number, &handling, nullptr);
    });
}

TemporaryNameChange::TemporaryNameChange() {
    if (held_depth++ == 0) {
        names_changing = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
}

// A signal held back meanwhile is raised again, now that the record tells
// what is to be removed; one that comes after the change is over ends the
// run itself.
TemporaryNameChange::~TemporaryNameChange() {
    if (--held_depth != 0)
        return;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    names_changing = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (const int held = held_signal) {
        held_signal = 0;
        ::raise(held);
    }
}

void record_named_temporary(const Directory& directory, std::string_view name) {
    const std::size_t length = std::min(name.size(), temporary_name.size() - 1);
    std::memcpy(temporary_name.data(), name.data(), length);
    temporary_name[length] = '\0';
    temporary_directory = static_cast<int>(directory.handle());
}

void record_temporary_gone() {
    temporary_directory = no_directory;
}

} // namespace rowshare
