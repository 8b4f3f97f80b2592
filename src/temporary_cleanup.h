// The temporary file that has a name, recorded so that a signal ending the
// process (on Windows, a console event) removes it before the process ends.
// A run has at most one such file at a time.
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

// Records that the file `name` of `directory` is the temporary file; the
// directory stays open as long as the record. Takes no memory. Called within
// a TemporaryNameChange.
void record_named_temporary(const Directory& directory, std::string_view name);
// Records that the temporary file has no name any more.
void record_temporary_gone();

} // namespace rowshare
