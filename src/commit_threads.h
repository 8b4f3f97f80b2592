// The threads that make the commits in flight (commits_in_flight.h): the
// platform's half. On POSIX systems, up to a number of threads, started as
// they are needed, each with the signals that end the run held back; on
// Windows none: each commit is made where it is handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "directory.h"
#include "file_in_hand.h"

namespace rowshare {

// What a commit handed over takes besides the file in hand: the report's
// bytes still to be written, what its messages say, and for a new report
// where it goes (its directory, which it is, and its name there).
struct CommitOrder {
    int position = 0; // the matrix file's place on the command line
    std::vector<char> bytes;
    std::string failure;    // the message of a failure, up to the reason
    std::string warning;    // the warning of an entry that took the name meanwhile
    FileIdentity directory; // of a new report
    std::string name;
};

// A commit handed over, and how it ended (set by the thread that makes it,
// read once it has ended).
struct CommitJob {
    std::unique_ptr<FileInHand> file;
    CommitOrder order;
    FileIdentity replaced; // the entry its report replaces, where there was one
    std::uint64_t number = 0;
    bool committed = false;
    bool warned = false; // an entry took the name meanwhile: it was replaced
    bool memory_ran_out = false;
    int error = 0;
    bool ended = false; // under the threads' lock

    // The last bytes written, then the commit, in whichever thread makes it.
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
