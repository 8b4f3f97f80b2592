// Writing a DOS text file: every line feed goes out as CR LF, no other byte
// changes. Output is gathered in a buffer of its own and handed to the stream
// when the buffer is full, for a large piece of DOS text, and at flush(), which
// the writer calls once at the end. A failed write is remembered so that the
// caller can ask once, then, whether everything reached the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace rowshare {

class DosTextInput;

class DosTextOutput {
  public:
    // Writes to a stream that the caller keeps owning and has not used yet. The
    // stream's own buffering is turned off: it would only copy the bytes again.
    explicit DosTextOutput(std::FILE* file) : file_(file) {
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    DosTextOutput(const DosTextOutput&) = delete;
    DosTextOutput& operator=(const DosTextOutput&) = delete;

    void write(std::string_view text);
    // Writes bytes that are DOS text already, as they stand.
    void write_dos_text(std::string_view bytes);

    // Hands the buffer to the stream; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }

  private:
    void write_raw(std::string_view bytes);
    void send(std::string_view bytes);

    std::FILE* file_;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::array<char, 64 * 1024> buffer_;
};

// Copies the rest of `input` to `output` as DOS text, block by block; returns
// how many blocks went out as they stood in the file.
int copy_rest(DosTextInput& input, DosTextOutput& output);

} // namespace rowshare
