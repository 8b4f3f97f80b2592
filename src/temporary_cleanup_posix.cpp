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
#include <pthread.h>
#include <time.h>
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

// The records, one a thread: the directory's descriptor (no_directory when
// no temporary file has a name; AT_FDCWD, the current directory, is another
// value) and the name, complete whenever the descriptor is set.
struct TemporaryRecord {
    std::array<char, 256> name;
    std::atomic<int> directory{-1};
};
constexpr int no_directory = -1;
std::array<TemporaryRecord, temporary_records> records;
thread_local int own_record = 0;
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the records");

// While a temporary name changes in any thread (the file takes or loses one,
// and the record follows), an asynchronous signal is held back by the
// handler itself, at no cost of a system call: it notes the signal and
// returns, and the last thread to end its change raises it again. Once one
// is held, no thread starts a change: the run is ending.
std::atomic<int> names_changing{0};
std::atomic<int> held_signal{0};
std::atomic<int> run_ending{0};

void remove_recorded_temporaries() {
    for (TemporaryRecord& record : records) {
        const int directory = record.directory.exchange(no_directory);
        if (directory != no_directory)
            ::unlinkat(directory, record.name.data(), 0);
    }
}

// Whether the signal is held back for the change in progress. Where the last
// change ended meanwhile, the signal is taken here after all, or by that
// thread, whichever takes the held signal first.
bool hold_back(int signal_number) {
    run_ending.store(1);
    if (names_changing.load() == 0)
        return false;
    int none = 0;
    held_signal.compare_exchange_strong(none, signal_number);
    return names_changing.load() != 0 || held_signal.exchange(0) == 0;
}

// What each signal did when the program started.
std::array<struct sigaction, NSIG> found_at_start;

// The handler's own stack, where nobody else has set one.
alignas(16) std::array<char, 64 * 1024> handler_stack;

extern "C" void remove_temporary_then_end(int signal_number, siginfo_t* info, void* context) {
    if (!is_synchronous(signal_number) && hold_back(signal_number))
        return;
    const int saved_errno = errno;
    remove_recorded_temporaries();
    errno = saved_errno;
    const struct sigaction& found = found_at_start[static_cast<std::size_t>(signal_number)];
    if ((found.sa_flags & SA_SIGINFO) != 0) {
        found.sa_sigaction(signal_number, info, context);
        run_ending.store(0); // the handler found at the start let the run go on
        return;
    }
    if (found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN) {
        found.sa_handler(signal_number);
        run_ending.store(0);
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

thread_local int held_depth = 0;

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

namespace {

// The last change to end raises a signal held back meanwhile again, now that
// the records tell what is to be removed. It is sent to the process, so that
// the thread that takes signals takes it.
void end_name_change() {
    if (names_changing.fetch_sub(1) != 1)
        return;
    if (const int held = held_signal.exchange(0))
        ::kill(::getpid(), held);
}

} // namespace

// While a signal is held back for another thread's change, no change is
// begun: the process ends as soon as that change is over.
TemporaryNameChange::TemporaryNameChange() {
    if (held_depth++ != 0)
        return;
    for (;;) {
        names_changing.fetch_add(1);
        if (run_ending.load() == 0)
            return;
        end_name_change();
        const struct timespec moment { 0, 1000000 };
        ::nanosleep(&moment, nullptr);
    }
}

// One that comes after the change is over ends the run itself.
TemporaryNameChange::~TemporaryNameChange() {
    if (--held_depth == 0)
        end_name_change();
}

void record_named_temporary(const Directory& directory, std::string_view name) {
    TemporaryRecord& record = records[static_cast<std::size_t>(own_record)];
    const std::size_t length = std::min(name.size(), record.name.size() - 1);
    std::memcpy(record.name.data(), name.data(), length);
    record.name[length] = '\0';
    record.directory.store(static_cast<int>(directory.handle()));
}

void record_temporary_gone() {
    records[static_cast<std::size_t>(own_record)].directory.store(no_directory);
}

void use_temporary_record(int record) {
    own_record = record;
}

void hold_run_ending_signals() {
    ::pthread_sigmask(SIG_BLOCK, &asynchronous_signals(), nullptr);
}

} // namespace rowshare
