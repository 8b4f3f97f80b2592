#include "process_start.h"

#include "temporary_cleanup.h"

namespace rowshare {

void prepare_process() {
    remove_temporary_file_on_fatal_signals();
}

} // namespace rowshare
