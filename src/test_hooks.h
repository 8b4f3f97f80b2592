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

} // namespace rowshare
