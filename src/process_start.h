// What the program sets up for itself before the first file, on the system it
// is built for.
#pragma once

namespace rowshare {

// On POSIX systems: a standard descriptor (0, 1 or 2) that is closed is held,
// so that no file the tool opens takes its number (a message due on a closed
// stdout or stderr still fails); SIGPIPE and SIGXFSZ are ignored, so that a
// closed pipe or a file size limit is an error of the write, not the end of
// the run. On every system: a signal or console event that ends the process
// removes a temporary file that has a name first.
void prepare_process();

} // namespace rowshare
