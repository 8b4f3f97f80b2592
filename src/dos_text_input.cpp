#include "dos_text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace rowshare {

namespace {
constexpr unsigned char carriage_return = 13;
constexpr unsigned char ctrl_z = 26;
unsigned char* first_of(unsigned char byte, unsigned char* begin, unsigned char* end) {
    void* found = std::memchr(begin, byte, static_cast<std::size_t>(end - begin));
    return found ? static_cast<unsigned char*>(found) : end;
}

// Moves every byte but CR forward over the CRs, the first of which stands
// at `first_cr` (`end` where there is none); returns the new end.
unsigned char* drop_carriage_returns(unsigned char* first_cr, unsigned char* end) {
    auto next_cr = [end](unsigned char* from) { return first_of(carriage_return, from, end); };
    unsigned char* kept = first_cr;
    for (unsigned char* read = kept; read < end;) {
        ++read; // over the CR
        unsigned char* const stop = next_cr(read);
        std::memmove(kept, read, static_cast<std::size_t>(stop - read));
        kept += stop - read;
        read = stop;
    }
    return kept;
}

// Whether the byte pair at `pair` breaks the rule below: a CR not followed by a
// line feed, a line feed not following a CR, or a Ctrl-Z.
inline unsigned char breaks_dos_line_ends(const unsigned char* pair) {
    return static_cast<unsigned char>((pair[0] == carriage_return) != (pair[1] == '\n')) |
           static_cast<unsigned char>(pair[0] == ctrl_z);
}

// True when the block holds no Ctrl-Z, every CR in it stands right before a
// line feed and every line feed right after a CR. The byte after the block must
// be readable and not a line feed. The inner loop has a fixed length and no
// early exit, so that the compiler can test many bytes at a time.
bool holds_dos_line_ends_only(const unsigned char* block, std::size_t size) {
    if (size == 0 || block[0] == '\n') // a CR before it ended the previous block
        return false;
    constexpr std::size_t stretch = 64;
    unsigned char broken = 0;
    std::size_t i = 0;
    for (; i + stretch <= size; i += stretch)
        for (std::size_t k = 0; k < stretch; ++k)
            broken |= breaks_dos_line_ends(block + i + k);
    for (; i < size; ++i)
        broken |= breaks_dos_line_ends(block + i);
    return broken == 0;
}

} // namespace

DosTextInput::DosTextInput(std::size_t block_size)
    : block_size_(block_size),
      buffer_(static_cast<unsigned char*>(::operator new[](std::max(block_size, start_bytes) + 1,
                                                           std::align_val_t{block_alignment}))) {
    buffer_[0] = '\0'; // the end mark of the empty buffer
}

void DosTextInput::open(Descriptor file, bool regular_file) {
    close();
    file_ = std::move(file);
    regular_file_ = regular_file;
}

void DosTextInput::open_text(std::string_view text) {
    close();
    filled_ = std::min(text.size(), block_size_);
    std::memcpy(buffer_.get(), text.data(), filled_);
    buffer_[filled_] = '\0';
    first_block_read_ = true; // nothing to drop at its start
    ended_ = true;            // nothing more to read
}

void DosTextInput::close() {
    file_.reset();
    regular_file_ = true;
    keeping_bytes_ = false;
    kept_to_the_end_ = false;
    kept_bytes_.clear();
    kept_short_ = false;
    replaying_ = false;
    replay_ = {};
    replay_at_ = replay_until_ = 0;
    start_reading();
}

bool DosTextInput::read_again_from_start() {
    const bool source_ended = ended_ && !ended_at_ctrl_z_;
    std::int64_t read_so_far = 0;
    if (kept_short_ && (!regular_file_ || (read_so_far = file_offset(file_.get())) < 0))
        return false;
    start_reading();
    replaying_ = true;
    replay_ = kept_short_ ? std::string_view() : std::string_view(kept_bytes_);
    replay_at_ = 0;
    replay_until_ = kept_short_ ? static_cast<std::uint64_t>(read_so_far) : 0;
    replay_source_ended_ = source_ended;
    return true;
}

// Everything of the reading but the file, and the bytes kept of it.
void DosTextInput::start_reading() {
    reading_on_failed_ = false;
    ended_ = false;
    ended_at_ctrl_z_ = false;
    began_as_utf16_ = false;
    first_cr_at_ = not_met;
    first_block_read_ = false;
    reading_on_ = false;
    glued_word_goes_on_ = false;
    read_error_ = 0;
    taken_before_ = 0;
    counting_lines_ = false;
    line_ = 1;
    line_start_ = 0;
    token_position_ = {};
    token_start_ = 0;
    marks_ = nullptr;
    counted_from_ = 0;
    general_number_end_ = std::numeric_limits<std::uint64_t>::max();
    glued_word_kept_ = false;
    glued_word_.number.clear();
    glued_word_.rest.clear();
    position_ = filled_ = 0;
    token_length_ = 0;
    buffer_[0] = '\0'; // the end mark of the empty buffer
}

// Reads the next block as it stands in the file into the buffer after the
// `kept` bytes there, followed by a NUL; 0 at the end of the input, which a
// failed read also marks (and read_error() tells). A block may be short (a
// pipe hands over what it holds): only a read that meets the end ends it, so
// a file that grows while it is read is read to its new end.
std::size_t DosTextInput::read_raw_block(std::size_t kept) {
    if (!first_block_read_)
        return read_first_raw_block();
    unsigned char* const at = buffer_.get() + kept;
    // Only the file's first block is read in parts, into a buffer of at
    // least start_bytes.
    const std::size_t room = kept == 0 ? block_size_ : std::max(block_size_, start_bytes) - kept;
    const bool may_read = !ended_ && (regular_file_ || !reading_on_);
    const long got = may_read ? read_source(at, room) : 0;
    if (got <= 0) {
        if (got < 0 && may_read && !reading_on_)
            read_error_ = errno != 0 ? errno : EIO;
        reading_on_failed_ = reading_on_failed_ || got < 0;
        ended_ = true;
        *at = '\0';
        return 0;
    }
    at[got] = '\0';
    if (keeping_bytes_)
        keep_bytes(at, static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
}

// While the file is read again: the bytes kept, then what follows them in a
// regular file; no more of any other, which would wait for its writer, nor
// of a file that had ended.
long DosTextInput::replay_some(unsigned char* at, std::size_t room) {
    if (replay_at_ < replay_until_) { // of a regular file whose bytes were not all kept
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, replay_until_ - replay_at_));
        const long got = read_some_at(file_.get(), at, wanted, replay_at_);
        if (got > 0)
            replay_at_ += static_cast<std::uint64_t>(got);
        return got;
    }
    if (replay_.empty())
        return regular_file_ && !replay_source_ended_ ? read_some(file_.get(), at, room) : 0;
    const std::size_t count = std::min(room, replay_.size());
    std::memcpy(at, replay_.data(), count);
    replay_.remove_prefix(count);
    return static_cast<long>(count);
}

void DosTextInput::keep_bytes(const unsigned char* bytes, std::size_t size) {
    if (kept_short_ || kept_bytes_.size() + size > most_kept) {
        kept_short_ = true; // a regular file is read again from the file itself
        return;
    }
    kept_bytes_.append(reinterpret_cast<const char*>(bytes), size);
}

bool DosTextInput::bytes_from_start(std::uint64_t past, std::string& bytes, bool& whole) const {
    if (!regular_file_) {
        if (kept_short_)
            return false;
        bytes = kept_bytes_;
        const bool ended_while_kept =
            keeping_bytes_ ? ended_ && !reading_on_failed_ : kept_to_the_end_;
        whole = ended_while_kept && read_error_ == 0;
        return read_error_ == 0;
    }
    const std::int64_t read_so_far = file_offset(file_.get());
    if (read_so_far < 0)
        return false;
    const std::uint64_t most = static_cast<std::uint64_t>(read_so_far) + past;
    // The bytes kept are the file's first ones: only what follows them is
    // read again.
    bytes = kept_short_ ? std::string() : kept_bytes_;
    whole = false;
    while (!whole && bytes.size() < most) {
        const std::size_t at = bytes.size();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(most - at, default_block_size));
        bytes.resize(at + wanted);
        const long got = read_some_at(file_.get(), bytes.data() + at, wanted, at);
        if (got < 0)
            return false;
        bytes.resize(at + static_cast<std::size_t>(got));
        whole = got == 0;
    }
    return true;
}

// The file's first block: at least its first three bytes, where it has them,
// to know how it begins. A UTF-8 byte order mark there is dropped.
std::size_t DosTextInput::read_first_raw_block() {
    first_block_read_ = true;
    std::size_t got = read_raw_block();
    while (got > 0 && got < start_bytes) {
        const std::size_t more = read_raw_block(got);
        if (more == 0)
            break;
        got += more;
    }
    unsigned char* const block = buffer_.get();
    began_as_utf16_ = got >= 2 && ((block[0] == 0xFF && block[1] == 0xFE) ||
                                   (block[0] == 0xFE && block[1] == 0xFF));
    if (got >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) {
        got -= 3;
        std::memmove(block, block + 3, got + 1); // with the NUL after it
        if (got == 0) // the block held the mark alone: the text begins after it
            return read_raw_block();
    }
    return got;
}

// Makes the block just read the bytes in hand: cut at a Ctrl-Z, CRs dropped.
void DosTextInput::take_in_raw_block(std::size_t size) {
    unsigned char* const begin = buffer_.get();
    unsigned char* end = begin + size;
    if (unsigned char* stop = static_cast<unsigned char*>(std::memchr(begin, ctrl_z, size))) {
        end = stop;
        ended_ = true;
        ended_at_ctrl_z_ = true;
    }
    unsigned char* const first_cr = first_of(carriage_return, begin, end);
    if (first_cr != end && first_cr_at_ == not_met)
        first_cr_at_ = taken_before_ + static_cast<std::uint64_t>(first_cr - begin);
    end = drop_carriage_returns(first_cr, end);
    position_ = 0;
    filled_ = static_cast<std::size_t>(end - begin);
    buffer_[filled_] = '\0';
}

void DosTextInput::count_lines_from(std::uint64_t line, std::uint64_t line_start,
                                    TextMarks& marks) {
    counting_lines_ = true;
    line_ = line;
    line_start_ = line_start;
    marks_ = &marks;
    marks.clear();
    counted_from_ = offset();
}

std::string_view DosTextInput::invalid_token() const {
    const std::string_view token(token_.data(), token_length_);
    return token.substr(0, token.find('\0'));
}

bool DosTextInput::refill() {
    leave_block();
    position_ = filled_ = 0;
    buffer_[0] = '\0';
    while (filled_ == 0) {
        const std::size_t got = read_raw_block();
        if (got == 0)
            break;
        take_in_raw_block(got);
    }
    if (glued_word_goes_on_)
        keep_rest_of_glued_word(0);
    return filled_ > 0;
}

DosTextInput::Block DosTextInput::take_block() {
    while (position_ == filled_) {
        leave_block();
        const std::size_t got = read_raw_block();
        position_ = filled_ = 0;
        if (got == 0)
            return {};
        if (holds_dos_line_ends_only(buffer_.get(), got)) {
            position_ = filled_ = got;
            return {{reinterpret_cast<const char*>(buffer_.get()), got}, true};
        }
        take_in_raw_block(got);
    }
    const Block rest{
        {reinterpret_cast<const char*>(buffer_.get() + position_), filled_ - position_}};
    position_ = filled_;
    return rest;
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
    if (counting_lines_) {
        mark_token_start();
        token_position_ = position();
    }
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

DosTextInput::NumberRead DosTextInput::read_int_general_path(std::int32_t& value) {
    if (counting_lines_)
        mark_token_start(); // before the token of the number before is dropped
    token_length_ = 0;
    if (!skip_white_space())
        return NumberRead::end;
    if (counting_lines_) {
        token_position_ = position();
        token_start_ = offset();
    }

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
        const unsigned char* p = buffer_.get() + position_;
        const unsigned char* const end = buffer_.get() + filled_;
        for (; *p >= '0' && *p <= '9'; ++p) // stops at the NUL after the end
            magnitude = std::min(magnitude * 10 + (*p - '0'), limit + 1);
        digits_start = position_;
        digits_end = static_cast<std::size_t>(p - buffer_.get());
        any_digit = any_digit || digits_end > digits_start;
        position_ = digits_end;
        if (p < end)
            break;
        // The number goes on in the next block: keep what this one held of it.
        keep_token_bytes(buffer_.get() + digits_start, p);
        digits_start = digits_end = 0;
    }
    const bool in_range = negative ? magnitude <= limit : magnitude < limit;
    if (!any_digit || !in_range) {
        keep_token_bytes(buffer_.get() + digits_start, buffer_.get() + digits_end);
        take_token_rest();
        return NumberRead::invalid;
    }
    if (counting_lines_) { // the number as written, should its word be glued
        keep_token_bytes(buffer_.get() + digits_start, buffer_.get() + digits_end);
        general_number_end_ = offset();
    }
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return NumberRead::value;
}

// The first glued number: its text is the token kept where the general path
// read it, else the digits before this byte in the block in hand (the quick
// path reads only digits, all in one block).
void DosTextInput::keep_glued_word() {
    glued_word_kept_ = true;
    std::string& number = glued_word_.number;
    if (offset() == general_number_end_) {
        number.assign(token_.data(), token_length_);
    } else {
        const unsigned char* const block = buffer_.get();
        std::size_t start = position_;
        while (start > 0 && block[start - 1] >= '0' && block[start - 1] <= '9')
            --start;
        number.assign(reinterpret_cast<const char*>(block) + start, position_ - start);
    }
    number.resize(std::min(number.size(), GluedWord::word_shown));
    glued_word_.rest.clear();
    keep_rest_of_glued_word(position_);
}

// Before a token, where lines are counted: notes whether it is glued to the
// number before it, then takes the white space before it, then notes the
// line it stands on.
void DosTextInput::mark_token_start() {
    const int byte = peek();
    if (byte != end_of_input && !is_white_space(byte) && offset() > counted_from_) {
        marks_->glued_starts.push_back(offset());
        if (!glued_word_kept_)
            keep_glued_word();
    }
    skip_white_space_counting_lines();
    if (marks_->lines.empty() || marks_->lines.back().line != line_)
        marks_->lines.push_back({line_, line_start_});
}

TextPosition TextMarks::position_of(std::uint64_t offset) const {
    const auto after = std::upper_bound(
        lines.begin(), lines.end(), offset,
        [](std::uint64_t at, const LineStart& start) { return at < start.offset; });
    if (after == lines.begin())
        return {};
    const LineStart& start = *(after - 1);
    return {start.line, offset - start.offset + 1};
}

// Keeps the bytes of the glued word from `from` in the block in hand on, to
// its end, to a NUL or to as many as are kept.
void DosTextInput::keep_rest_of_glued_word(std::size_t from) {
    std::string& rest = glued_word_.rest;
    const unsigned char* p = buffer_.get() + from;
    const unsigned char* const end = buffer_.get() + filled_;
    for (; p < end && rest.size() < GluedWord::rest_kept; ++p) {
        if (is_white_space(*p) || *p == '\0') {
            glued_word_goes_on_ = false;
            return;
        }
        rest.push_back(static_cast<char>(*p));
    }
    glued_word_goes_on_ = p == end && rest.size() < GluedWord::rest_kept && !ended_;
}

// Each block taken in keeps more of the word (refill()).
void DosTextInput::finish_glued_word() {
    while (glued_word_goes_on_ && get() != end_of_input) {
    }
    glued_word_goes_on_ = false;
}

} // namespace rowshare
