// Commits run one at a time on Windows, each where it is handed over (a
// report there never asks to commit apart: ReplacementFile).
#include "commit_threads.h"

namespace rowshare {

struct CommitThreads::State {};

CommitThreads::CommitThreads(int) {}

CommitThreads::~CommitThreads() = default;

void CommitThreads::take(CommitJob& job, std::size_t) {
    job.commit();
    job.ended = true;
}

bool CommitThreads::has_ended(const CommitJob& job) {
    return job.ended;
}

void CommitThreads::wait_until_ended(const CommitJob&) {}

} // namespace rowshare
