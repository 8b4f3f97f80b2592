#include "process_start.h"

#include "temporary_cleanup.h"

// The start-up code expands wildcard patterns in the arguments (rowshare
// *.mtx) before main runs, as on DOS: cmd.exe leaves them to the program.
extern "C" {
int _dowildcard = -1;
}

namespace rowshare {

void prepare_process() {
    remove_temporary_file_on_fatal_signals();
}

} // namespace rowshare
