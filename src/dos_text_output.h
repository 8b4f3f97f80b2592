// Writing a DOS text file: every line feed goes out as CR LF, no other byte
// changes. Output is buffered and reaches the stream only through flush(),
// which the writer calls once at the end; a failed write is remembered so that
// the caller can ask once, then, whether everything reached the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace rowshare {

class DosTextOutput {
  public:
    // Writes to a stream that the caller keeps owning.
    explicit DosTextOutput(std::FILE* file) : file_(file) {}
    DosTextOutput(const DosTextOutput&) = delete;
    DosTextOutput& operator=(const DosTextOutput&) = delete;

    void write(std::string_view text);

    // Hands the buffer to the stream; false once any write has failed.
    bool flush();
    bool failed() const { return failed_; }

  private:
    void write_raw(std::string_view bytes);

    std::FILE* file_;
    bool failed_ = false;
    std::size_t used_ = 0;
    std::array<char, 64 * 1024> buffer_;
};

} // namespace rowshare
