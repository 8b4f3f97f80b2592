#include "commit_threads.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "replacement_file.h"
#include "temporary_cleanup.h"

namespace rowshare {

struct CommitThreads::State {
    explicit State(int most_threads) : most(most_threads) {}

    bool start_thread();
    void work(int record);

    const int most;
    std::mutex lock;
    std::condition_variable work_waiting;
    std::condition_variable job_ended;
    std::vector<CommitJob*> waiting; // the oldest first
    int committing = 0;              // threads making a commit now
    bool stopping = false;
    std::vector<std::thread> threads;
};

CommitThreads::CommitThreads(int most) : state_(std::make_unique<State>(most)) {}

CommitThreads::~CommitThreads() {
    {
        const std::lock_guard held(state_->lock);
        state_->stopping = true;
    }
    state_->work_waiting.notify_all();
    for (std::thread& thread : state_->threads)
        thread.join();
}

void CommitThreads::take(CommitJob& job, std::size_t in_flight) {
    State& state = *state_;
    const bool starts = state.threads.size() <= in_flight &&
                        state.threads.size() < static_cast<std::size_t>(state.most);
    if (starts && !state.start_thread() && state.threads.empty()) {
        job.commit();
        job.ended = true;
        return;
    }
    // Waking a thread costs the program's thread a system call, and on a
    // virtual machine more. Where no thread is committing, a lone commit
    // waits for the next one, or for the program to wait for it: a thread
    // woken then makes both. Where one is committing, another is woken, so
    // that commits that wait for the disk overlap.
    bool wake;
    {
        const std::lock_guard held(state.lock);
        state.waiting.push_back(&job);
        wake = state.committing > 0 || state.waiting.size() > 1;
    }
    if (wake)
        state.work_waiting.notify_one();
}

bool CommitThreads::has_ended(const CommitJob& job) {
    const std::lock_guard held(state_->lock);
    return job.ended;
}

void CommitThreads::wait_until_ended(const CommitJob& job) {
    std::unique_lock held(state_->lock);
    if (!job.ended && !state_->waiting.empty())
        state_->work_waiting.notify_one(); // a lone commit may wait for a thread
    state_->job_ended.wait(held, [&job] { return job.ended; });
}

bool CommitThreads::State::start_thread() {
    if (threads.empty())
        ask_run_settings(); // before any other thread could ask
    const int record = static_cast<int>(threads.size()) + 1;
    try {
        threads.emplace_back([this, record] { work(record); });
    } catch (const std::system_error&) {
        return false; // the system has no thread to spare (its limits)
    }
    return true;
}

void CommitThreads::State::work(int record) {
    hold_run_ending_signals();
    use_temporary_record(record);
    std::unique_lock held(lock);
    for (;;) {
        work_waiting.wait(held, [this] { return stopping || !waiting.empty(); });
        if (waiting.empty())
            return;
        CommitJob* const job = waiting.front();
        waiting.erase(waiting.begin());
        ++committing;
        held.unlock();
        job->commit();
        held.lock();
        --committing;
        job->ended = true;
        job_ended.notify_all();
    }
}

} // namespace rowshare
