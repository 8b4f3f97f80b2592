// Writing a DOS text file: every line feed goes out as CR LF, no other byte
// changes. Output is gathered in a buffer of its own and written to the file
// when the buffer is full, for a large piece of DOS text, and at flush(), which
// the writer calls once at the end. A failed write is remembered, with its
// reason, so that the caller can ask once, then, whether everything reached
// the file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace rowshare {

class DosTextInput;

class DosTextOutput {
  public:
    // An output bound to no file: start() binds it. The tool keeps one for the
    // whole run, so that its buffer is reserved once.
    DosTextOutput() = default;
    DosTextOutput(const DosTextOutput&) = delete;
    DosTextOutput& operator=(const DosTextOutput&) = delete;

    // Drops anything not yet written and writes to `descriptor` from now on.
    void start(int descriptor);

    void write(std::string_view text);
    // Writes bytes that are DOS text already, as they stand.
    void write_dos_text(std::string_view bytes);

    // Writes out the buffer; false once any write has failed.
    bool flush();
    // The errno value of the first failed write, 0 when none failed.
    int error() const { return error_; }

  private:
    void write_raw(std::string_view bytes);
    void send(std::string_view bytes);

    int descriptor_ = -1;
    int error_ = 0;
    std::size_t used_ = 0;
    // On a page, as the input's buffer is, for the system's copies out of it.
    alignas(4096) std::array<char, 64 * 1024> buffer_;
};

// Copies the rest of `input` to `output` as DOS text, block by block.
void copy_rest(DosTextInput& input, DosTextOutput& output);

} // namespace rowshare
