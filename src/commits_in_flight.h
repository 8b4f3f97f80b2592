// Commits of reports that replace files, each taken by a thread of its own so
// that its wait for the disk overlaps the work on the files after it; and
// every message of the run held meanwhile, so that both streams get what a
// run that commits each report in its turn writes, in that order, whatever
// they are joined to.
//
// A file's messages are held until every commit handed off before them has
// ended and what it had to say is out: a failed commit says so (the message,
// then the continue notice) where the file's own refusal would have stood.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "commit_threads.h"
#include "directory.h"
#include "file_in_hand.h"
#include "message.h"

namespace rowshare {

class CommitsInFlight {
  public:
    // At most `most` commits at once; 0 commits each report in its turn,
    // where it is written, as if there were no such thing.
    CommitsInFlight(const Streams& streams, int most);
    // Waits for every commit in flight and writes what is held.
    ~CommitsInFlight();
    CommitsInFlight(const CommitsInFlight&) = delete;
    CommitsInFlight& operator=(const CommitsInFlight&) = delete;

    bool enabled() const { return most_ > 0; }
    bool any() const { return !in_flight_.empty(); }

    // The report of `file`, written but for the bytes `order` holds, is
    // committed in another thread: those bytes written, then the commit.
    void hand_off(std::unique_ptr<FileInHand> file, CommitOrder&& order);

    // Whether a commit in flight replaces the entry that is the file
    // `entry` (by its device and number).
    bool replaces(const FileIdentity& entry) const;
    // Whether any commit in flight makes a new report; and whether one makes
    // the entry `name` of the directory `directory`.
    bool any_new_reports() const { return new_reports_ > 0; }
    bool makes(const FileIdentity& directory, std::string_view name) const;

    // The buffer for the output to take in place of one handed over with a
    // report's last bytes: one that such a report's commit has done with,
    // where there is one (else none, for the output to allocate).
    OutputBuffer& spare_buffer();
    // A file in hand for the next file: one a commit let out has done with,
    // cleared, or a new one.
    std::unique_ptr<FileInHand> spare_file();

    // Writes, in order, what each commit that has ended has to say and the
    // messages held after it, up to the first commit still in flight.
    void settle();
    // Waits for every commit and writes everything held.
    void finish();

    // The places on the command line of the files whose commits failed.
    const std::vector<int>& failed() const { return failed_; }

  private:
    // A message held: for which stream, after which commit, and where its
    // bytes end in held_text_ (they start where the one before ends).
    struct Held {
        bool to_out;
        std::uint64_t after;
        std::size_t end;
    };
    // What a console stream writes through while commits are in flight:
    // each flush (one message) held, or written on where the messages are
    // being let out.
    class HeldStream : public std::streambuf {
      public:
        HeldStream(CommitsInFlight& owner, std::ostream& stream, bool to_out)
            : owner_(owner), stream_(stream), to_out_(to_out) {}
        void install();
        void uninstall();

      protected:
        std::streamsize xsputn(const char* text, std::streamsize size) override;
        int_type overflow(int_type byte) override;
        int sync() override;

      private:
        CommitsInFlight& owner_;
        std::ostream& stream_;
        const bool to_out_;
        std::streambuf* real_ = nullptr;
        std::string pending_;
    };

    // Ends the oldest commit's turn: what it says, then what was held after
    // it. False, doing nothing, where it has not ended and `wait` is false.
    bool let_out_oldest(bool wait);
    void let_out_held(std::uint64_t after);
    void take_memory_failure();

    Streams streams_;
    const int most_;
    HeldStream err_held_;
    HeldStream out_held_;
    bool holding_ = false;
    bool letting_out_ = false;
    bool memory_ran_out_ = false;
    std::uint64_t handed_off_ = 0;
    std::vector<Held> held_; // from held_start_ on
    std::size_t held_start_ = 0;
    std::string held_text_; // the held messages' bytes, one after another
    std::vector<std::unique_ptr<CommitJob>> in_flight_; // the oldest first
    std::vector<int> failed_;
    int new_reports_ = 0;
    OutputBuffer spare_buffer_;
    std::vector<OutputBuffer> done_with_; // buffers of commits let out
    void give_back(OutputBuffer buffer);
    void keep_for_reuse(std::unique_ptr<CommitJob> job);
    std::vector<std::unique_ptr<CommitJob>> spare_jobs_;
    std::vector<std::unique_ptr<FileInHand>> spare_files_;

    // Started with the first commit handed off.
    std::unique_ptr<CommitThreads> threads_;
};

// How many commits a run may have in flight: 4, or what a test has set.
int most_commits_in_flight();
// Called once a matrix file is opened while commits are in flight: nothing,
// unless a test has set something to be done there (test_hooks.h).
void matrix_file_opened();

} // namespace rowshare
