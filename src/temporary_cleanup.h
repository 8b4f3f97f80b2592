// The temporary files that have a name, recorded so that a signal ending the
// process (on Windows, a console event) removes them before the process ends.
// Each thread that names files has at most one such file at a time, in a
// record of its own.
#pragma once

#include <string_view>

namespace rowshare {

class Directory;

// Makes every signal whose default action ends the process, and that a
// handler may catch, remove the recorded temporary file first and then end
// the process as it would have: a signal ignored at the start stays ignored,
// and a handler found at the start (a sanitizer's) is called after the clean-
// up. On Windows: Ctrl-C, Ctrl-Break, closing the console, log-off and shut-
// down. Called once, at the start of the program.
void remove_temporary_file_on_fatal_signals();

// While one lives, the clean-up cannot run: a temporary name and its record
// come and go as one step. (A fault of the program's own, SIGSEGV and the
// like, is never held back; the steps held here cannot raise one.)
class TemporaryNameChange {
  public:
    TemporaryNameChange();
    ~TemporaryNameChange();
    TemporaryNameChange(const TemporaryNameChange&) = delete;
    TemporaryNameChange& operator=(const TemporaryNameChange&) = delete;
};

// Records that the file `name` of `directory` is the calling thread's
// temporary file; the directory stays open as long as the record. Takes no
// memory. Called within a TemporaryNameChange.
void record_named_temporary(const Directory& directory, std::string_view name);
// Records that the calling thread's temporary file has no name any more.
void record_temporary_gone();

// The records: the program's own thread has the first, each thread that
// commits reports one of the others, chosen before it names a file.
inline constexpr int temporary_records = 5;
void use_temporary_record(int record);

// Called first in each thread the tool starts: the signals that end the run
// are held back there, so that the program's own thread takes them (its
// handler removes the temporary files of every thread). One that reaches a
// thread before this call does the same work there.
void hold_run_ending_signals();

} // namespace rowshare
