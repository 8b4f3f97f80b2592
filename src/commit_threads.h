// The threads that make the commits in flight (commits_in_flight.h): the
// platform's half. On POSIX systems, up to a number of threads, started as
// they are needed, each with the signals that end the run held back; on
// Windows none: each commit is made where it is handed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "directory.h"
#include "dos_text_output.h"
#include "file_in_hand.h"

namespace rowshare {

// What a commit handed over takes besides the file in hand: the report's
// bytes still to be written, its path as the messages name it, and for a
// new report which directory it goes into.
struct CommitOrder {
    int position = 0;    // the matrix file's place on the command line
    OutputBuffer buffer; // the report's bytes still to be written
    std::size_t bytes = 0;
    std::string report_path;
    std::size_t name_start = 0; // where its entry name starts in it
    bool new_report = false;
    FileIdentity directory; // of a new report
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
