#include "dos_text_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rowshare {

namespace {
constexpr unsigned char carriage_return = 13;
constexpr unsigned char ctrl_z = 26;
// Moves every byte but CR forward over the CRs; returns the new end.
unsigned char* drop_carriage_returns(unsigned char* begin, unsigned char* end) {
    auto next_cr = [end](unsigned char* from) {
        void* found = std::memchr(from, carriage_return, static_cast<std::size_t>(end - from));
        return found ? static_cast<unsigned char*>(found) : end;
    };
    unsigned char* kept = next_cr(begin);
    for (unsigned char* read = kept; read < end;) {
        ++read; // over the CR
        unsigned char* const stop = next_cr(read);
        std::memmove(kept, read, static_cast<std::size_t>(stop - read));
        kept += stop - read;
        read = stop;
    }
    return kept;
}

} // namespace

DosTextInput::DosTextInput(const std::string& path)
    : owned_(std::fopen(path.c_str(), "rb")), file_(owned_.get()) {}

// Reads the next block, drops its CR bytes and cuts it at a Ctrl-Z.
bool DosTextInput::refill() {
    position_ = 0;
    filled_ = 0;
    while (!ended_ && filled_ == 0) {
        const std::size_t got = std::fread(buffer_.data(), 1, block_size, file_);
        if (got == 0) {
            ended_ = true;
            break;
        }
        unsigned char* const begin = buffer_.data();
        unsigned char* end = begin + got;
        if (unsigned char* stop = static_cast<unsigned char*>(std::memchr(begin, ctrl_z, got))) {
            end = stop;
            ended_ = true;
        }
        end = drop_carriage_returns(begin, end);
        filled_ = static_cast<std::size_t>(end - begin);
    }
    buffer_[filled_] = '\0';
    return filled_ > 0;
}

std::pair<const unsigned char*, std::size_t> DosTextInput::available() {
    if (position_ == filled_)
        refill();
    return {buffer_.data() + position_, filled_ - position_};
}

std::size_t DosTextInput::read_line(char* out, std::size_t capacity) {
    std::size_t stored = 0;
    while (stored < capacity) {
        const int byte = peek();
        if (byte == end_of_input || byte == '\n')
            break;
        out[stored++] = static_cast<char>(get());
    }
    return stored;
}

std::size_t DosTextInput::read_token(char* out, std::size_t capacity) {
    while (is_white_space(peek()))
        get();
    std::size_t length = 0;
    for (int byte = peek(); byte != end_of_input && !is_white_space(byte); byte = peek()) {
        if (length < capacity)
            out[length] = static_cast<char>(byte);
        ++length;
        get();
    }
    out[std::min(length, capacity)] = '\0';
    return length;
}

void DosTextInput::keep_token_bytes(const unsigned char* begin, const unsigned char* end) {
    const std::size_t count =
        std::min(static_cast<std::size_t>(end - begin), token_.size() - token_length_);
    std::memcpy(token_.data() + token_length_, begin, count);
    token_length_ += count;
}

void DosTextInput::take_token_rest() {
    for (int byte = peek(); byte != end_of_input && !is_white_space(byte); byte = peek())
        keep_token_byte(get());
}

DosTextInput::NumberRead DosTextInput::read_int(std::int32_t& value) {
    token_length_ = 0;
    if (!skip_white_space())
        return NumberRead::end;

    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        keep_token_byte(get());
    }
    // The magnitude may reach 2^31 for the most negative value; past that it
    // stops growing, and the value is out of range.
    constexpr std::uint64_t limit = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::uint64_t magnitude = 0;
    bool any_digit = false;
    // Where the digits stand in the block in hand, not yet kept for the token.
    std::size_t digits_start = 0;
    std::size_t digits_end = 0;
    while (position_ < filled_ || refill()) {
        const unsigned char* p = buffer_.data() + position_;
        const unsigned char* const end = buffer_.data() + filled_;
        for (; *p >= '0' && *p <= '9'; ++p) // stops at the NUL after the end
            magnitude = std::min(magnitude * 10 + (*p - '0'), limit + 1);
        digits_start = position_;
        digits_end = static_cast<std::size_t>(p - buffer_.data());
        any_digit = any_digit || digits_end > digits_start;
        position_ = digits_end;
        if (p < end)
            break;
        // The number goes on in the next block: keep what this one held of it.
        keep_token_bytes(buffer_.data() + digits_start, p);
        digits_start = digits_end = 0;
    }
    const bool in_range = negative ? magnitude <= limit : magnitude < limit;
    if (!any_digit || !in_range) {
        keep_token_bytes(buffer_.data() + digits_start, buffer_.data() + digits_end);
        take_token_rest();
        return NumberRead::invalid;
    }
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return NumberRead::value;
}

} // namespace rowshare
