/*
 * Gathers output in one buffer and sends it to a descriptor, turning line feeds into CR LF unless
 * the bytes are DOS text already. Full buffers, large pieces and flush() all go through send(),
 * which records the first failure. After that the writers still take bytes but drop them.
 */
#include "dos_text_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "descriptor.h"
#include "dos_text_input.h"
#include "trailing_text.h"

namespace rowshare {

void DosTextOutput::start(int descriptor) {
    descriptor_ = descriptor;
    error_ = 0;
    used_ = 0;
}

void DosTextOutput::write(std::string_view text) {
    while (!text.empty()) {
        const std::size_t line_feed = text.find('\n');
        write_raw(text.substr(0, line_feed));
        if (line_feed == std::string_view::npos)
            return;
        write_raw("\r\n");
        text.remove_prefix(line_feed + 1);
    }
}

void DosTextOutput::write_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        if (used_ == buffer_size)
            flush();
        const std::size_t room = std::min(bytes.size(), buffer_size - used_);
        std::memcpy(buffer_.data() + used_, bytes.data(), room);
        used_ += room;
        bytes.remove_prefix(room);
    }
}

void DosTextOutput::write_dos_text(std::string_view bytes) {
    // From 128 KiB on a piece skips the buffer, and the bytes gathered before it are sent first to
    // keep the order.
    if (bytes.size() < buffer_size / 2) {
        write_raw(bytes);
        return;
    }
    // A large piece goes to the stream straight from where it is.
    send({buffer_.data(), used_});
    used_ = 0;
    send(bytes);
}

void DosTextOutput::send(std::string_view bytes) {
    // An errno of 0 is stored as EIO, since 0 in error_ means no failure.
    if (!bytes.empty() && error_ == 0 && !write_all(descriptor_, bytes.data(), bytes.size()))
        error_ = errno != 0 ? errno : EIO;
}

bool DosTextOutput::flush() {
    send({buffer_.data(), used_});
    // Emptied even after a failure: write_raw() needs the room, or its loop would never end.
    used_ = 0;
    return error_ == 0;
}

OutputBuffer OutputBuffer::allocated() {
    OutputBuffer buffer;
    buffer.bytes_.reset(static_cast<char*>(::operator new[](size, alignment)));
    return buffer;
}

bool DosTextOutput::hand_over(OutputBuffer& spare, std::size_t& bytes) {
    if (error_ != 0)
        return false;
    if (spare.empty())
        spare = OutputBuffer::allocated();
    // Whatever the spare held is overwritten from its start, so it must be written out before it
    // comes back here.
    std::swap(buffer_, spare);
    bytes = used_;
    used_ = 0;
    return true;
}

void copy_rest(DosTextInput& input, DosTextOutput& output) {
    TrailingText rest(input);
    for (auto block = rest.next(); !block.text.empty(); block = rest.next()) {
        if (block.dos_text)
            output.write_dos_text(block.text);
        else
            output.write(block.text);
    }
}

} // namespace rowshare
