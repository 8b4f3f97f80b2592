// What the program sets up for itself before the first file, on the system it
// is built for.
#pragma once

#include <memory>

namespace rowshare {

// On POSIX systems: a standard descriptor (0, 1 or 2) that is closed is held,
// so that no file the tool opens takes its number (a message due on a closed
// stdout or stderr still fails); SIGPIPE and SIGXFSZ are ignored, so that a
// closed pipe or a file size limit is an error of the write, not the end of
// the run. On every system: a signal or console event that ends the process
// removes a temporary file that has a name first.
void prepare_process();

// The arguments the program works on, the program's name first, as main's
// argc and argv hold them. On POSIX systems those main was given, as they
// are, with nothing copied (no memory is taken before the run can report
// that it ran out). On Windows the command line itself, in wide characters,
// split as the C runtime splits it, with each argument that holds a wildcard
// (quoted or not) expanded to the names it matches by their long names,
// hidden and system entries left out (in the order of their code units; the
// pattern itself where it matches nothing), every argument in UTF-8
// (wide_text.h), so that each name is the name on disk; /? alone is --help.
class CommandLine {
  public:
    CommandLine(int argc, const char* const* argv);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int count() const { return count_; }
    const char* const* vector() const { return vector_; }

  private:
    // What the system's half keeps of the arguments, where it keeps any.
    struct Kept;
    std::unique_ptr<Kept> kept_;
    int count_ = 0;
    const char* const* vector_ = nullptr;
};

} // namespace rowshare
