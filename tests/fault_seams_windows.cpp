// The fault program on Windows injects no faults of the system's calls.
#include "fault_seams.h"

namespace test {

void set_up_system_faults() {}

} // namespace test
