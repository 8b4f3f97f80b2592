// The one way in for tests: what the test programs (the unit tests, the fault
// program) may change in the tool, and nothing else uses. No other header of
// the tool includes this one.
#pragma once

#include <cstddef>

namespace rowshare {

// The function dmatrix takes the memory of the percentage table from:
// std::malloc, unless a test replaces it to make allocations fail. The memory
// goes back through std::free. Returns the function it replaces.
using AllocateBytes = void* (*)(std::size_t size);
AllocateBytes replace_allocator(AllocateBytes allocate);

// How many reports may commit in flight at once (commits_in_flight.h): 4,
// unless a test sets another number; 0 commits each in its turn. Returns the
// number it replaces.
int set_most_commits_in_flight(int most);

// Called, where set, before each commit in flight (in the thread that
// commits it); once each matrix file is opened while commits are in flight,
// and each time the program's thread is about to wait for a commit (in that
// thread): a test holds a commit back until a later file is opened, or until
// the program waits for it. nullptr for none.
using CommitHook = void (*)();
void set_commit_hooks(CommitHook before_commit, CommitHook after_open,
                      CommitHook before_waiting = nullptr);

} // namespace rowshare
