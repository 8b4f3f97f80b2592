// Writing a DOS text file: every line feed goes out as CR LF, no other byte
// changes. Output is gathered in a buffer of its own and written to the file
// when the buffer is full, for a large piece of DOS text, and at flush(), which
// the writer calls once at the end; or made in place in the buffer (room()). A failed write is
// remembered, with its reason, so that the caller can ask once, then, whether everything reached
// the file.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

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
    // Room for `most` bytes of DOS text (at most buffer_size),
    // made in place and then handed over with made(): the buffer is written
    // out first where it has less room.
    static constexpr std::size_t buffer_size = 256 * 1024;
    char* room(std::size_t most) {
        if (buffer_size - used_ < most)
            flush();
        return buffer_.data() + used_;
    }
    // The bytes made in the room, up to `end`.
    void made(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    // Writes out the buffer; false once any write has failed.
    bool flush();
    // The bytes not yet written, and (as flush() would write them) their
    // hand-over to `into`, in place of what it held, for another thread to
    // write: false, taking nothing, once a write has failed.
    std::size_t pending() const { return used_; }
    bool hand_over(std::vector<char>& into);
    // The errno value of the first failed write, 0 when none failed.
    int error() const { return error_; }

  private:
    void write_raw(std::string_view bytes);
    void send(std::string_view bytes);

    int descriptor_ = -1;
    int error_ = 0;
    std::size_t used_ = 0;
    // On a page, as the input's buffer is, for the system's copies out of
    // it; large enough for the whole of a report's table, so that a report
    // without a long trailing text is written in one piece.
    alignas(4096) std::array<char, buffer_size> buffer_;
};

// Copies the rest of `input` to `output` as DOS text, block by block.
void copy_rest(DosTextInput& input, DosTextOutput& output);

} // namespace rowshare
