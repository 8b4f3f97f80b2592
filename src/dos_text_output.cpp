#include "dos_text_output.h"

namespace rowshare {

void DosTextOutput::write(std::string_view text) {
    for (const char byte : text)
        put(byte);
}

void DosTextOutput::write_blanks(std::size_t count) {
    for (; count > 0; --count)
        put_raw(' ');
}

bool DosTextOutput::flush() {
    if (used_ > 0 && !failed_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_)
        failed_ = true;
    used_ = 0;
    if (!failed_ && std::fflush(file_) != 0)
        failed_ = true;
    return !failed_;
}

} // namespace rowshare
