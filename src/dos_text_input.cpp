#include "dos_text_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace rowshare {

DosTextInput::DosTextInput(std::size_t block_size) : source_(block_size) {}

void DosTextInput::open(Descriptor file, bool regular_file, std::uint64_t size_when_opened) {
    source_.open(std::move(file), regular_file, size_when_opened);
    start_reading();
}

void DosTextInput::open_text(std::string_view text) {
    source_.close();
    start_reading();
    filled_ = source_.open_text(text);
}

void DosTextInput::close() {
    source_.close();
    start_reading();
}

bool DosTextInput::read_again_from_start() {
    if (!source_.read_again_from_start())
        return false;
    start_reading();
    return true;
}

// Everything of the reading but the source.
void DosTextInput::start_reading() {
    glued_word_goes_on_ = false;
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
    position_ = 0;
    filled_ = source_.read_text_block(taken_before_);
    if (glued_word_goes_on_)
        keep_rest_of_glued_word(0);
    return filled_ > 0;
}

namespace {

// Takes the usual value at `p` (blanks, then one to seven digits) into
// `value`, and moves `p` past it, `start` to where its digits begin; false,
// with nothing taken, at anything else.
inline bool take_usual_int(const unsigned char*& p, const unsigned char*& start,
                           std::int32_t& value) {
    using namespace byte_words;
    const unsigned char* const digits = past_blanks(p);
    const std::uint64_t word = eight_bytes_at(digits);
    const std::uint64_t less = less_zeros(word);
    // The high bits of the bytes that are not digits; none where all eight
    // are. The lowest is bit 8 x (the number of digits) + 7.
    const std::uint64_t marks = not_digit_marks(word, less);
    if (marks == 0) // eight digits or more
        return false;
    const auto mark = static_cast<unsigned>(std::countr_zero(marks));
    if (mark < 15) // no digit
        return false;
    value = static_cast<std::int32_t>(value_of_digits_before(less, mark));
    start = digits;
    p = digits + mark / 8;
    return true;
}

} // namespace

namespace {

// Up to `count` usual values from `p` on, two a round where there are that
// many, then the last one; returns how many it took, with `p` past them and
// `last_start` where the last one's digits begin.
inline int take_usual_ints(const unsigned char*& p, const unsigned char*& last_start,
                           std::int32_t* values, int count) {
    std::int32_t* value = values;
    std::int32_t* const end = values + count;
    bool usual = true;
    while (usual && end - value >= 2) {
        usual = take_usual_int(p, last_start, *value);
        if (usual) {
            ++value;
            usual = take_usual_int(p, last_start, *value);
            if (usual)
                ++value;
        }
    }
    if (usual && value < end && take_usual_int(p, last_start, *value))
        ++value;
    return static_cast<int>(value - values);
}

} // namespace

int DosTextInput::read_usual_ints(std::int32_t* values, int count) {
    const unsigned char* const block = source_.block();
    const unsigned char* p = block + position_;
    const unsigned char* last_start = p;
    int taken = take_usual_ints(p, last_start, values, count);
    // A number that ends where the block does may go on in the next one; it
    // can only be the last read (the NUL after the block stops the next),
    // and is left to read_int().
    if (p == block + filled_ && taken > 0) {
        --taken;
        p = last_start;
    }
    position_ = static_cast<std::size_t>(p - block);
    return taken;
}

int DosTextInput::read_usual_rows(const UsualRows& rows) {
    if (counting_lines_)
        return 0;
    const unsigned char* const block = source_.block();
    const unsigned char* const block_end = block + filled_;
    const unsigned char* p = block + position_;
    // Held apart from `rows`, which the stores of the names could change as
    // far as the compiler knows.
    char* name_slot = rows.names;
    std::uint8_t* name_length = rows.name_lengths;
    std::int32_t* values = rows.counts;
    std::int32_t* total = rows.totals;
    const int columns = rows.columns;
    int read = 0;
    for (const int most = rows.most; read < most; ++read) {
        // The name.
        const unsigned char* name = p;
        while (is_white_space(*name)) // stops at the NUL after the block
            ++name;
        const unsigned char* const name_end = byte_words::plain_token_end(name, block_end);
        const auto length = static_cast<std::size_t>(name_end - name);
        if (name_end == block_end || length - 1 >= 15 ||
            (length == 5 && std::memcmp(name, "TOTAL", 5) == 0))
            break;
        // The counts and the total, all of them usual, the last one ending
        // before the block does (a number that ends with it may go on).
        const unsigned char* q = name_end;
        const unsigned char* last_start = q;
        if (take_usual_ints(q, last_start, values, columns + 1) <= columns || q == block_end)
            break;
        std::memcpy(name_slot, name, 16);
        name_slot[length] = '\0';
        *name_length++ = static_cast<std::uint8_t>(length);
        *total++ = values[columns];
        name_slot += rows.name_stride;
        values += rows.count_stride;
        p = q;
    }
    position_ = static_cast<std::size_t>(p - block);
    return read;
}

std::size_t DosTextInput::read_line(char* out, std::size_t capacity) {
    std::size_t stored = 0;
    // The line's bytes in the block in hand up to its line feed, a block at
    // a time.
    while (stored < capacity && (position_ < filled_ || refill())) {
        const unsigned char* const begin = source_.block() + position_;
        const std::size_t wanted = std::min(capacity - stored, filled_ - position_);
        const auto* const line_feed =
            static_cast<const unsigned char*>(std::memchr(begin, '\n', wanted));
        const auto count =
            line_feed != nullptr ? static_cast<std::size_t>(line_feed - begin) : wanted;
        std::memcpy(out + stored, begin, count);
        stored += count;
        position_ += count;
        if (line_feed != nullptr)
            break;
    }
    return stored;
}

std::size_t DosTextInput::read_token_general_path(char* out, std::size_t capacity) {
    if (counting_lines_) {
        mark_token_start();
        token_position_ = position();
    }
    if (!skip_white_space()) {
        out[0] = '\0';
        return 0;
    }
    // The token's bytes, a block at a time.
    std::size_t length = 0;
    do {
        const unsigned char* const block = source_.block();
        const unsigned char* const begin = block + position_;
        const unsigned char* const end = block + filled_;
        const unsigned char* const p = byte_words::token_end(begin, end);
        const auto count = static_cast<std::size_t>(p - begin);
        if (length < capacity)
            std::memcpy(out + length, begin, std::min(count, capacity - length));
        length += count;
        position_ = static_cast<std::size_t>(p - block);
        if (p < end)
            break;
    } while (refill());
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
        const unsigned char* p = source_.block() + position_;
        const unsigned char* const end = source_.block() + filled_;
        for (; *p >= '0' && *p <= '9'; ++p) // stops at the NUL after the end
            magnitude = std::min(magnitude * 10 + (*p - '0'), limit + 1);
        digits_start = position_;
        digits_end = static_cast<std::size_t>(p - source_.block());
        any_digit = any_digit || digits_end > digits_start;
        position_ = digits_end;
        if (p < end)
            break;
        // The number goes on in the next block: keep what this one held of it.
        keep_token_bytes(source_.block() + digits_start, p);
        digits_start = digits_end = 0;
    }
    const bool in_range = negative ? magnitude <= limit : magnitude < limit;
    if (!any_digit || !in_range) {
        keep_token_bytes(source_.block() + digits_start, source_.block() + digits_end);
        take_token_rest();
        return NumberRead::invalid;
    }
    if (counting_lines_) { // the number as written, should its word be glued
        keep_token_bytes(source_.block() + digits_start, source_.block() + digits_end);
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
        const unsigned char* const block = source_.block();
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
    const unsigned char* p = source_.block() + from;
    const unsigned char* const end = source_.block() + filled_;
    for (; p < end && rest.size() < GluedWord::rest_kept; ++p) {
        if (is_white_space(*p) || *p == '\0') {
            glued_word_goes_on_ = false;
            return;
        }
        rest.push_back(static_cast<char>(*p));
    }
    glued_word_goes_on_ = p == end && rest.size() < GluedWord::rest_kept && !source_.ended();
}

// Each block taken in keeps more of the word (refill()).
void DosTextInput::finish_glued_word() {
    while (glued_word_goes_on_ && get() != end_of_input) {
    }
    glued_word_goes_on_ = false;
}

} // namespace rowshare
