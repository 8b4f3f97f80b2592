#include "process_start.h"

#include "replacement_file.h"

namespace rowshare {

void prepare_process() {
    remove_temporary_file_on_interrupt();
}

} // namespace rowshare
