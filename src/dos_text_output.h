// Writing a DOS text file: every line feed goes out as CR LF, no other byte
// changes. Output is gathered in a buffer of its own and written to the file
// when the buffer is full, for a large piece of DOS text, and at flush(), which
// the writer calls once at the end; or made in place in the buffer (room()). A failed write is
// remembered, with its reason, so that the caller can ask once, then, whether everything reached
// the file.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string_view>

namespace rowshare {

class DosTextInput;

// The buffer of a DosTextOutput, on pages of its own (for the system's
// copies out of it), or none: the output's buffer changes hands whole, so
// that another thread may write what it holds without a copy.
class OutputBuffer {
  public:
    static constexpr std::size_t size = 256 * 1024;
    static constexpr std::align_val_t alignment{4096};

    OutputBuffer() = default; // none
    static OutputBuffer allocated();
    bool empty() const { return bytes_ == nullptr; }
    char* data() const { return bytes_.get(); }

  private:
    struct Free {
        void operator()(char* bytes) const { ::operator delete[](bytes, alignment); }
    };
    std::unique_ptr<char[], Free> bytes_;
};

class DosTextOutput {
  public:
    // An output bound to no file: start() binds it. The tool keeps one for the
    // whole run, so that its buffer is reserved once.
    DosTextOutput() : buffer_(OutputBuffer::allocated()) {}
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
    static constexpr std::size_t buffer_size = OutputBuffer::size;
    char* room(std::size_t most) {
        if (buffer_size - used_ < most)
            flush();
        return buffer_.data() + used_;
    }
    // The bytes made in the room, up to `end`.
    void made(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }

    // Writes out the buffer; false once any write has failed.
    bool flush();
    // The bytes not yet written; and their hand-over, for another thread to
    // write as flush() would: the buffer that holds them changes places with
    // `spare` (one allocated where it holds none), and their number is given.
    // False, handing nothing over, once a write has failed.
    std::size_t pending() const { return used_; }
    bool hand_over(OutputBuffer& spare, std::size_t& bytes);
    // The errno value of the first failed write, 0 when none failed.
    int error() const { return error_; }

  private:
    void write_raw(std::string_view bytes);
    void send(std::string_view bytes);

    int descriptor_ = -1;
    int error_ = 0;
    std::size_t used_ = 0;
    // Large enough for the whole of a report's table, so that a report
    // without a long trailing text is written in one piece.
    OutputBuffer buffer_;
};

// Copies the rest of `input` to `output` as DOS text, block by block.
void copy_rest(DosTextInput& input, DosTextOutput& output);

} // namespace rowshare
