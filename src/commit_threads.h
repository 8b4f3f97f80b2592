// The threads that make the commits in flight (commits_in_flight.h): the
// platform's half. On POSIX systems, up to a number of threads, started as
// they are needed, each with the signals that end the run held back; on
// Windows none: each commit is made where it is handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "directory.h"
#include "file_in_hand.h"

namespace rowshare {

// A commit handed over: the file in hand, what its message needs, and how it
// ended (set by the thread that makes it, read once it has ended).
struct CommitJob {
    std::unique_ptr<FileInHand> file;
    FileIdentity replaced; // the entry its report replaces
    int position = 0;      // the matrix file's place on the command line
    std::string failure;   // the message of a failure, up to the reason
    std::uint64_t number = 0;
    bool committed = false;
    bool memory_ran_out = false;
    int error = 0;
    bool ended = false; // under the threads' lock

    // The commit itself, in whichever thread makes it.
    void commit();
};

class CommitThreads {
  public:
    explicit CommitThreads(int most);
    // Lets the threads end the commits they were given, and stop.
    ~CommitThreads();
    CommitThreads(const CommitThreads&) = delete;
    CommitThreads& operator=(const CommitThreads&) = delete;

    // Has `job` committed by a thread, another one started where there are
    // no more than `in_flight` (the jobs not yet let out); here and now where
    // none can be started.
    void take(CommitJob& job, std::size_t in_flight);
    bool has_ended(const CommitJob& job);
    void wait_until_ended(const CommitJob& job);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace rowshare
