#include "commits_in_flight.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <new>
#include <utility>

#include "descriptor.h"
#include "failure_reason.h"
#include "path_separators.h"
#include "percentage_file.h"
#include "replacement_file.h"
#include "rowshare.h"
#include "temporary_cleanup.h"
#include "test_hooks.h"

namespace rowshare {

namespace {

std::atomic<int> most_in_flight{4};
std::atomic<CommitHook> before_each_commit{nullptr};
std::atomic<CommitHook> after_each_open{nullptr};
std::atomic<CommitHook> before_each_wait{nullptr};

} // namespace

int set_most_commits_in_flight(int most) {
    return most_in_flight.exchange(most);
}

void set_commit_hooks(CommitHook before_commit, CommitHook after_open, CommitHook before_waiting) {
    before_each_commit = before_commit;
    after_each_open = after_open;
    before_each_wait = before_waiting;
}

void matrix_file_opened() {
    if (const CommitHook hook = after_each_open.load())
        hook();
}

int most_commits_in_flight() {
    return most_in_flight.load();
}

// A report that cannot be committed for want of memory ends the run, once
// what came before it is out.
void CommitJob::commit() {
    if (const CommitHook hook = before_each_commit.load())
        hook();
    ReplacementFile& report = *file->report;
    if (order.bytes != 0 && !write_all(report.descriptor(), order.buffer.data(), order.bytes)) {
        error = errno != 0 ? errno : EIO;
        return; // the new file goes with the file in hand
    }
    try {
        ReplacementFile::Commit made = report.commit();
        if (made == ReplacementFile::Commit::name_taken) {
            // Another run made the file since the check: it is replaced now.
            warned = true;
            made = report.commit();
        }
        committed = made == ReplacementFile::Commit::done;
        error = report.error();
    } catch (const std::bad_alloc&) {
        memory_ran_out = true;
    }
}

CommitsInFlight::CommitsInFlight(const Streams& streams, int most)
    : streams_(streams), most_(most < 0 ? 0 : std::min(most, temporary_records - 1)),
      err_held_(*this, streams.err, false), out_held_(*this, streams.out, true) {}

CommitsInFlight::~CommitsInFlight() {
    while (any()) {
        try {
            let_out_oldest(true);
        } catch (...) {
            // Memory ran out for a message: the rest is still waited for.
        }
    }
    threads_.reset();
    if (holding_) {
        err_held_.uninstall();
        out_held_.uninstall();
    }
}

void CommitsInFlight::hand_off(std::unique_ptr<FileInHand> file, CommitOrder&& order) {
    // One more than the threads may wait for a thread, so that a thread
    // that ends a commit finds the next one there rather than sleeping.
    while (in_flight_.size() > static_cast<std::size_t>(most_))
        let_out_oldest(true);
    std::unique_ptr<CommitJob> job;
    if (spare_jobs_.empty()) {
        job = std::make_unique<CommitJob>();
    } else {
        job = std::move(spare_jobs_.back());
        spare_jobs_.pop_back();
        job->committed = false;
        job->warned = false;
        job->memory_ran_out = false;
        job->error = 0;
        job->ended = false;
    }
    job->replaced = file->report->replaced_entry();
    job->file = std::move(file);
    job->order = std::move(order);
    job->number = handed_off_ + 1;
    if (!threads_)
        threads_ = std::make_unique<CommitThreads>(most_);
    in_flight_.push_back(std::move(job));
    if (!holding_) {
        err_held_.install();
        out_held_.install();
        holding_ = true;
    }
    handed_off_ = in_flight_.back()->number;
    if (in_flight_.back()->order.new_report)
        ++new_reports_;
    threads_->take(*in_flight_.back(), in_flight_.size() - 1);
}

namespace {

// Whether two names are the same, compared from the end: the names of one
// run's reports mostly differ there.
bool same_name(std::string_view one, std::string_view other) {
    if (one.size() != other.size())
        return false;
    for (std::size_t i = one.size(); i > 0; --i)
        if (one[i - 1] != other[i - 1])
            return false;
    return true;
}

} // namespace

bool CommitsInFlight::makes(const FileIdentity& directory, std::string_view name) const {
    for (const auto& job : in_flight_) {
        const CommitOrder& order = job->order;
        if (order.new_report && order.directory.device == directory.device &&
            order.directory.number == directory.number &&
            same_name(std::string_view(order.report_path).substr(order.name_start), name))
            return true;
    }
    return false;
}

OutputBuffer& CommitsInFlight::spare_buffer() {
    if (spare_buffer_.empty() && !done_with_.empty()) {
        spare_buffer_ = std::move(done_with_.back());
        done_with_.pop_back();
    }
    return spare_buffer_;
}

void CommitsInFlight::give_back(OutputBuffer buffer) {
    if (buffer.empty() || done_with_.size() > static_cast<std::size_t>(most_))
        return;
    done_with_.push_back(std::move(buffer));
}

bool CommitsInFlight::replaces(const FileIdentity& entry) const {
    for (const auto& job : in_flight_)
        if (job->replaced.number != 0 && job->replaced.device == entry.device &&
            job->replaced.number == entry.number)
            return true;
    return false;
}

void CommitsInFlight::settle() {
    while (any() && let_out_oldest(false)) {
    }
    take_memory_failure();
}

void CommitsInFlight::finish() {
    while (any())
        let_out_oldest(true);
    take_memory_failure();
}

bool CommitsInFlight::let_out_oldest(bool wait) {
    CommitJob& job = *in_flight_.front();
    if (wait) {
        if (const CommitHook hook = before_each_wait.load())
            hook();
        threads_->wait_until_ended(job);
    } else if (!threads_->has_ended(job))
        return false;
    std::unique_ptr<CommitJob> ended = std::move(in_flight_.front());
    in_flight_.erase(in_flight_.begin());
    letting_out_ = true;
    const bool memory_ran_out = job.memory_ran_out;
    if (job.order.new_report)
        --new_reports_;
    // The messages are made only where they are told: a commit's own names
    // as the streams show them (the matrix file's as given).
    if (job.warned)
        write_message(streams_.out, {replacing_message(streams_.out, job.order.report_path)});
    if (!memory_ran_out && !job.committed) {
        const ShownWord matrix_file(streams_.err, job.file->given_name);
        write_message(streams_.err, {cannot_write_message(streams_.err, job.order.report_path,
                                                          matrix_file.text()),
                                     failure_reason(job.error), ")"});
        print_will_try(streams_.err);
        failed_.push_back(job.order.position);
    }
    let_out_held(job.number);
    give_back(std::move(job.order.buffer));
    if (in_flight_.empty()) {
        err_held_.uninstall();
        out_held_.uninstall();
        holding_ = false;
    }
    letting_out_ = false;
    if (memory_ran_out)
        throw std::bad_alloc();
    keep_for_reuse(std::move(ended));
    return true;
}

// A job let out, and its file in hand, cleared for another file: a file
// does not pay for their memory once the run has as many as it keeps.
void CommitsInFlight::keep_for_reuse(std::unique_ptr<CommitJob> job) {
    const auto most_kept = static_cast<std::size_t>(most_) + 1;
    job->file->clear();
    if (spare_files_.size() < most_kept)
        spare_files_.push_back(std::move(job->file));
    if (spare_jobs_.size() < most_kept)
        spare_jobs_.push_back(std::move(job));
}

std::unique_ptr<FileInHand> CommitsInFlight::spare_file() {
    if (spare_files_.empty())
        return std::make_unique<FileInHand>();
    std::unique_ptr<FileInHand> file = std::move(spare_files_.back());
    spare_files_.pop_back();
    return file;
}

void CommitsInFlight::let_out_held(std::uint64_t after) {
    for (; held_start_ < held_.size() && held_[held_start_].after == after; ++held_start_) {
        const Held& message = held_[held_start_];
        const std::size_t begin = held_start_ == 0 ? 0 : held_[held_start_ - 1].end;
        std::ostream& stream = message.to_out ? streams_.out : streams_.err;
        stream.write(held_text_.data() + begin, static_cast<std::streamsize>(message.end - begin));
        stream.flush();
    }
    if (held_start_ == held_.size()) {
        held_.clear();
        held_text_.clear();
        held_start_ = 0;
    } else if (held_start_ >= 64) {
        // What was let out goes, and the rest is counted from the start.
        const std::size_t gone = held_[held_start_ - 1].end;
        held_text_.erase(0, gone);
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(held_start_));
        for (Held& message : held_)
            message.end -= gone;
        held_start_ = 0;
    }
}

// A message that memory ran out for, while it was held, ends the run as
// memory running out anywhere does; the stream it was for is not to blame.
void CommitsInFlight::take_memory_failure() {
    if (!memory_ran_out_)
        return;
    memory_ran_out_ = false;
    streams_.err.clear(streams_.err.rdstate() & ~std::ios::badbit);
    streams_.out.clear(streams_.out.rdstate() & ~std::ios::badbit);
    throw std::bad_alloc();
}

// A stream's buffer is changed with its state kept: rdbuf() would clear it.
void CommitsInFlight::HeldStream::install() {
    const std::ios::iostate state = stream_.rdstate();
    real_ = stream_.rdbuf(this);
    stream_.clear(state);
}

void CommitsInFlight::HeldStream::uninstall() {
    if (sync() != 0)
        stream_.setstate(std::ios::badbit);
    const std::ios::iostate state = stream_.rdstate();
    stream_.rdbuf(real_);
    stream_.clear(state);
}

std::streamsize CommitsInFlight::HeldStream::xsputn(const char* text, std::streamsize size) {
    try {
        pending_.append(text, static_cast<std::size_t>(size));
        return size;
    } catch (const std::bad_alloc&) {
        owner_.memory_ran_out_ = true;
        return 0;
    }
}

CommitsInFlight::HeldStream::int_type CommitsInFlight::HeldStream::overflow(int_type byte) {
    if (traits_type::eq_int_type(byte, traits_type::eof()))
        return traits_type::not_eof(byte);
    const char text = traits_type::to_char_type(byte);
    return xsputn(&text, 1) == 1 ? byte : traits_type::eof();
}

// One flush, one message: held, or written on while messages are let out.
int CommitsInFlight::HeldStream::sync() {
    if (owner_.letting_out_ || !owner_.holding_) {
        const auto size = static_cast<std::streamsize>(pending_.size());
        const bool written = size == 0 || real_->sputn(pending_.data(), size) == size;
        pending_.clear();
        return written ? real_->pubsync() : -1;
    }
    if (pending_.empty())
        return 0;
    std::string& held_text = owner_.held_text_;
    const std::size_t held_before = held_text.size();
    try {
        held_text += pending_;
        owner_.held_.push_back({to_out_, owner_.handed_off_, held_text.size()});
    } catch (const std::bad_alloc&) {
        held_text.resize(held_before);
        owner_.memory_ran_out_ = true;
        pending_.clear();
        return -1;
    }
    pending_.clear();
    return 0;
}

} // namespace rowshare
