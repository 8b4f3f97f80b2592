// Reading a DOS text file as lines, tokens and integers, over the bytes its
// source gives (dos_text_source.h: every CR byte dropped, the first Ctrl-Z
// byte the end). A read that fails ends the input too, and is remembered:
// the caller asks read_error() before it trusts what it read.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "descriptor.h"
#include "dos_text_source.h"
#include "white_space.h"

namespace rowshare {

class ReadingRecord;

constexpr int end_of_input = -1;

// A place in the text read (CRs dropped, up to a Ctrl-Z): its line, from 1,
// and its byte column, from 1.
struct TextPosition {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
};

// What an input counting lines keeps of the text it reads, for saying later
// where a token stands and which words it came from: where each line that
// holds a token begins, and where each token begins that is glued to the
// number before it (no white space between them). Tokens are read in order,
// so both lists are in order.
struct TextMarks {
    struct LineStart {
        std::uint64_t line;
        std::uint64_t offset;
    };
    std::vector<LineStart> lines;
    std::vector<std::uint64_t> glued_starts;

    void clear() {
        lines.clear();
        glued_starts.clear();
    }
    // The line and column of the byte at `offset`, on a line that holds a
    // token.
    TextPosition position_of(std::uint64_t offset) const;
};

// The word of the first number read that is glued to what follows it: the
// number as written and the rest of the word after it, each up to its first
// NUL; the number at most `word_shown` bytes, the rest at most `rest_kept`,
// one more than is shown, so that a rest cut short is told from one that
// ends there.
struct GluedWord {
    static constexpr std::size_t word_shown = 21;
    static constexpr std::size_t rest_kept = word_shown + 1;
    std::string number;
    std::string rest;
};

// Eight bytes of text looked at at once, the first the lowest.
namespace byte_words {

constexpr std::uint64_t bytes_of(unsigned char byte) {
    return std::uint64_t{byte} * 0x0101010101010101;
}
inline std::uint64_t eight_bytes_at(const unsigned char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}
// Blanks, eight at a time; stops at the NUL after the block at the latest.
inline const unsigned char* past_blanks(const unsigned char* p) {
    for (;;) {
        const std::uint64_t not_blanks = eight_bytes_at(p) ^ bytes_of(' ');
        if (not_blanks != 0)
            return p + static_cast<unsigned>(std::countr_zero(not_blanks)) / 8;
        p += 8;
    }
}
// The digits of a word less '0' each: a digit byte becomes its value, and
// since a digit never borrows, every byte before the first that is not a
// digit is exact.
inline std::uint64_t less_zeros(std::uint64_t word) {
    return word - bytes_of(0x30);
}
// The lowest bit set in the high bits of the bytes of `word` that are not
// digits: 8 x (the number of digits before the first that is not one) + 7,
// or 64 where all are digits. A byte b is a digit where neither b - 0x30 nor
// b + 0x46 has its high bit set; a digit neither borrows nor carries, so the
// borrows and carries of the bytes after the first that is not a digit
// change nothing before it. `less` is less_zeros(word).
inline std::uint64_t not_digit_marks(std::uint64_t word, std::uint64_t less) {
    return (less | (word + bytes_of(0x46))) & bytes_of(0x80);
}
inline unsigned first_not_digit_mark(std::uint64_t word, std::uint64_t less) {
    return static_cast<unsigned>(std::countr_zero(not_digit_marks(word, less)));
}
inline unsigned first_not_digit_mark(std::uint64_t word) {
    return first_not_digit_mark(word, less_zeros(word));
}
// How many of the bytes of `word` are digits before the first that is not
// one: 8 where all are.
inline unsigned digits_in(std::uint64_t word) {
    return first_not_digit_mark(word) / 8;
}
// The value of the digits before the byte whose mark is `mark`
// (first_not_digit_mark: one to seven digits, the first the most
// significant), from `less`, their word less_zeros(): moved to the top, so
// that the bytes below are leading zeros (the shift, 64 - 8 x digits, is
// 71 - mark), then joined in pairs, fours and eights. Each multiplication
// adds a lane times its unit to the lane above, and the shift takes the sums
// down.
inline std::uint64_t value_of_digits_before(std::uint64_t less, unsigned mark) {
    std::uint64_t v = less << (71 - mark);
    v = ((v * (1 + (10 << 8))) >> 8) & 0x00FF00FF00FF00FF;
    v = ((v * (1 + (100 << 16))) >> 16) & 0x0000FFFF0000FFFF;
    return (v * (1 + (std::uint64_t{10000} << 32))) >> 32;
}
// The value of the first `count` (1 to 7) bytes of `word`, digits.
inline std::uint64_t value_of_digits(std::uint64_t word, unsigned count) {
    return value_of_digits_before(less_zeros(word), 8 * count + 7);
}

// The first byte at or below a blank from `p` on, eight bytes looked at at
// once (the source's padding allows the load up to the NUL after the block).
inline const unsigned char* first_low_byte(const unsigned char* p) {
    for (;; p += 8) {
        const std::uint64_t word = eight_bytes_at(p);
        const std::uint64_t low = (word - bytes_of(0x21)) & ~word & bytes_of(0x80);
        if (low != 0)
            return p + static_cast<unsigned>(std::countr_zero(low)) / 8;
    }
}

// Where the token that begins at `p` ends in the block that ends at `end`:
// at its first white space, or at `end`. Eight bytes are looked at at once
// for the first at or below a blank (the source's padding allows the load up
// to the NUL after the block); a low byte that is not white space (a control
// byte, a NUL) belongs to the token.
inline const unsigned char* token_end(const unsigned char* p, const unsigned char* end) {
    for (;;) {
        p = first_low_byte(p);
        if (p >= end || is_white_space(*p))
            return p < end ? p : end;
        ++p;
    }
}

// token_end() for a token that holds no control byte nor NUL: where it ends
// at its first byte at or below a blank, white space. `end` where that byte
// is not white space, or where the token reaches `end`.
inline const unsigned char* plain_token_end(const unsigned char* p, const unsigned char* end) {
    p = first_low_byte(p);
    return p < end && is_white_space(*p) ? p : end;
}

} // namespace byte_words

class DosTextInput {
  public:
    static constexpr std::size_t default_block_size = DosTextSource::default_block_size;

    // An input with nothing open: open() gives it a file. The tool keeps one
    // for the whole run, so that its buffer is reserved once.
    explicit DosTextInput(std::size_t block_size = default_block_size);

    DosTextInput(const DosTextInput&) = delete;
    DosTextInput& operator=(const DosTextInput&) = delete;

    // Closes the file in hand, if any, and reads `file`, open for reading,
    // from where it stands: a regular file, or another kind (a pipe, a FIFO)
    // that may make a read wait for its writer. Of a regular file whose size
    // when opened is known, a read that comes short once that many bytes
    // are read ends the input: no read is made to meet its end.
    void open(Descriptor file, bool regular_file, std::uint64_t size_when_opened = unknown_size);
    // Reads `text`, text already (no CR, no Ctrl-Z, no byte order mark to
    // drop), from memory: a copy of it in the buffer, whose block size must
    // be at least its size.
    void open_text(std::string_view text);
    void close();
    // The errno value of the read that failed, 0 while none has. The input
    // ends where a read fails: what was read before it is all there is.
    int read_error() const { return source_.read_error(); }
    // From here on the input is read only to say more of a file already
    // refused, and that reading changes nothing of what was decided: a read
    // that fails ends the input without counting as a failed read, and from a
    // file that is not a regular one nothing more is read than the bytes in
    // hand, so that no writer is waited for.
    void read_on_to_line_end() { source_.read_on(); }
    // Keeps the bytes read from here on, or stops keeping them: only where a
    // refused file is to be read again, and only while the matrix is read. They are read again by
    // read_again_from_start(), and of a file that is not a regular one,
    // which cannot be read again, they are all bytes_from_start() gives.
    void keep_bytes_read(bool keep) { source_.keep_bytes_read(keep); }
    // Reads the file again from its start, as if it had just been opened:
    // the bytes kept, then, of a regular file, the rest from where the reading
    // had come, for reading a refused file again with a record of it; only
    // where no read failed. Of more than most_kept
    // bytes, only a regular file can be read again (from the file itself):
    // false where it cannot.
    static constexpr std::size_t most_kept = DosTextSource::most_kept;
    bool read_again_from_start();
    // The file's bytes from its start, as they stand in it, for reading a
    // copy of it: of a regular file those kept and the rest read again, up to
    // `past` bytes past those read so far; those kept of any other file. `whole` tells whether
    // they end where the file does. False where a read fails.
    bool bytes_from_start(std::uint64_t past, std::string& bytes, bool& whole) const {
        return source_.bytes_from_start(past, bytes, whole);
    }
    // Whether a Ctrl-Z byte ended the input (it stands at the input's end).
    bool ended_at_ctrl_z() const { return source_.ended_at_ctrl_z(); }
    // Whether the file began with the bytes FF FE or FE FF: UTF-16 text. The
    // UTF-8 byte order mark (EF BB BF) at the very start of a file is not
    // text: it is never read, nor counted in lines and columns.
    bool began_as_utf16() const { return source_.began_as_utf16(); }
    // Whether a CR stood before this point.
    bool cr_read() const { return source_.first_cr_at() < offset(); }

    // Where the next byte stands: the number of bytes of text before it.
    std::uint64_t offset() const { return taken_before_ + position_; }
    // Counts lines from here on, for saying where things stand: the line
    // `line` begins at `line_start` (an offset, at or before this one). Until
    // this is called nothing is counted, and reading costs nothing more.
    // Lines are counted as white space is taken by read_token(), read_int()
    // and skip_white_space(), the only reads that may take a line feed then;
    // `marks` keeps what they find, from here on, and the word of the first
    // glued number is kept.
    void count_lines_from(std::uint64_t line, std::uint64_t line_start, TextMarks& marks);
    // The line and column of the next byte; only once lines are counted.
    TextPosition position() const { return {line_, offset() - line_start_ + 1}; }
    bool counting_lines() const { return counting_lines_; }
    // What the readers record of what they read (reading_record.h): null,
    // as for every first reading, where nothing is recorded.
    ReadingRecord* record() const { return record_; }
    void record_into(ReadingRecord* record) { record_ = record; }

    // The next byte without taking it, or end_of_input.
    int peek() {
        if (position_ == filled_ && !refill())
            return end_of_input;
        return source_.block()[position_];
    }
    // Takes the next byte, or returns end_of_input.
    int get() {
        const int byte = peek();
        if (byte != end_of_input)
            ++position_;
        return byte;
    }
    bool at_end() { return peek() == end_of_input; }

    // Takes the bytes up to (not including) the next line feed, storing at most
    // `capacity` of them at `out`. Stops early, with bytes of the line left
    // unread, once `capacity` bytes are stored. Returns the number stored.
    std::size_t read_line(char* out, std::size_t capacity);

    // Takes every byte up to the next white space or the end of the input (after
    // skipping white space in front of it). Stores the first `capacity` bytes and
    // a terminating NUL at `out` (capacity + 1 bytes, of which those after the
    // NUL may be overwritten); returns the whole length, 0 when the input ended
    // before a token began. Where lines are counted, token_position() is then
    // where it began (or where the input ended).
    std::size_t read_token(char* out, std::size_t capacity) {
        // The usual token (a row name): white space before it and its bytes
        // inside the block in hand, shorter than sixteen bytes, which are
        // copied at once (the source's padding allows the load, and `out`
        // holds them; the bytes after its NUL are the text's that followed
        // it). Lines counted, or any other token: the general path.
        if (!counting_lines_ && capacity >= 15) {
            const unsigned char* const block = source_.block();
            const unsigned char* const block_end = block + filled_;
            const unsigned char* begin = block + position_;
            while (is_white_space(*begin)) // stops at the NUL after the block
                ++begin;
            const unsigned char* const end = byte_words::token_end(begin, block_end);
            const auto length = static_cast<std::size_t>(end - begin);
            if (end < block_end && length - 1 < 15) [[likely]] {
                std::memcpy(out, begin, 16);
                out[length] = '\0';
                position_ = static_cast<std::size_t>(end - block);
                return length;
            }
        }
        return read_token_general_path(out, capacity);
    }
    TextPosition token_position() const { return token_position_; }

    enum class NumberRead { value, end, invalid };
    // A decimal integer: white space is skipped, then an optional sign and one
    // or more digits; the number ends at its first non-digit, which stays unread.
    // `end`: the input ended before a value began. `invalid`: the token holds no
    // digit after its sign, or its value lies outside the 32-bit range; the
    // token, from where the value began, is then taken whole, invalid_token()
    // shows its first 21 characters (up to a NUL, as text ends there) and,
    // where lines are counted, invalid_token_position() where it began.
    NumberRead read_int(std::int32_t& value) {
        return read_int_fast_path(value) ? NumberRead::value : read_int_general_path(value);
    }
    std::string_view invalid_token() const;
    TextPosition invalid_token_position() const { return token_position_; }
    // Reads up to `count` values in a row as read_int() would, as long as
    // each is the usual one (blanks, then one to seven digits ending in the
    // block in hand); returns how many it read. The rest are read_int()'s.
    // Out of line, so that the loop has the registers to itself.
    int read_usual_ints(std::int32_t* values, int count);

    // Where read_usual_rows() puts the rows it reads: row k's name at
    // names + k x name_stride (16 bytes of room at least), its `columns`
    // counts and then its total at counts + k x count_stride (columns + 1
    // values of room), and its total again at totals[k]; at most `most` rows.
    // Each row's counts are digits alone, 0 or more.
    struct UsualRows {
        char* names;
        std::size_t name_stride;
        std::uint8_t* name_lengths;
        std::int32_t* counts;
        std::size_t count_stride;
        std::int32_t* totals;
        int columns;
        int most;
    };
    // Reads whole data rows as read_token() and read_int() would, as long as
    // each is the usual one: a name shorter than sixteen bytes, of no control
    // byte or NUL, other than "TOTAL" (its length stored too), then columns + 1 usual values
    // (read_usual_ints()), all inside the block in hand. Returns how many it read; the reading
    // stands at the start of the first row it did not take, for the general readers. Lines counted:
    // none.
    int read_usual_rows(const UsualRows& rows);

    // read_int(), and the offset where the value begins (its sign or first
    // digit); only once lines are counted.
    NumberRead read_int_at(std::int32_t& value, std::uint64_t& start) {
        const unsigned char* digits = nullptr;
        if (read_int_fast_path(value, digits)) [[likely]] {
            start = taken_before_ + static_cast<std::uint64_t>(digits - source_.block());
            return NumberRead::value;
        }
        const NumberRead read = read_int_general_path(value);
        start = token_start_;
        return read;
    }
    // Whether the byte after the last token read is other than white space.
    bool next_byte_glued() { return !is_white_space(peek()) && !at_end(); }

    // The word of the first glued number (lines counted), as far as it has
    // been read; finish_glued_word() reads on to its end.
    const GluedWord& glued_word() const { return glued_word_; }
    void finish_glued_word();

    // Takes white space; false when the input ends.
    bool skip_white_space() {
        if (counting_lines_)
            return skip_white_space_counting_lines();
        while (position_ < filled_ || refill()) {
            const unsigned char* p = source_.block() + position_;
            while (is_white_space(*p)) // stops at the NUL after the end
                ++p;
            position_ = static_cast<std::size_t>(p - source_.block());
            if (position_ < filled_)
                return true;
        }
        return false;
    }

  private:
    // The copy of the trailing text takes the blocks after the one in hand.
    friend class TrailingText;
    bool refill();
    void start_reading();
    // Takes the white space before the next token, once lines are counted,
    // noting the line it stands on and whether it is glued to the number
    // before it.
    void mark_token_start();
    void keep_glued_word();
    void keep_rest_of_glued_word(std::size_t from);
    // The usual value, taken at little cost: blanks, then one to seven digits
    // that end inside the block in hand, eight bytes looked at at once (the
    // source's padding lets eight be loaded from any byte up to the NUL after
    // the block). Anything else takes nothing and returns false, for
    // read_int_general_path to read.
    bool read_int_fast_path(std::int32_t& value) {
        const unsigned char* digits = nullptr;
        return read_int_fast_path(value, digits);
    }
    // The same, and where its digits begin.
    bool read_int_fast_path(std::int32_t& value, const unsigned char*& digits) {
        const unsigned char* const block = source_.block();
        const unsigned char* p = byte_words::past_blanks(block + position_);
        const std::uint64_t word = byte_words::eight_bytes_at(p);
        const unsigned count = byte_words::digits_in(word);
        if (count - 1 >= 7 || p + count == block + filled_)
            return false;
        digits = p;
        position_ = static_cast<std::size_t>(p + count - block);
        value = static_cast<std::int32_t>(byte_words::value_of_digits(word, count));
        return true;
    }
    NumberRead read_int_general_path(std::int32_t& value);
    std::size_t read_token_general_path(char* out, std::size_t capacity);

    bool skip_white_space_counting_lines() {
        while (position_ < filled_ || refill()) {
            const unsigned char* const block = source_.block();
            const unsigned char* p = block + position_;
            for (; is_white_space(*p); ++p) // stops at the NUL after the end
                if (*p == '\n') {
                    ++line_;
                    line_start_ = taken_before_ + static_cast<std::uint64_t>(p - block) + 1;
                }
            position_ = static_cast<std::size_t>(p - block);
            if (position_ < filled_)
                return true;
        }
        return false;
    }
    void leave_block() { taken_before_ += filled_; }
    void keep_token_byte(int byte) {
        if (token_length_ < token_.size())
            token_[token_length_++] = static_cast<char>(byte);
    }
    void keep_token_bytes(const unsigned char* begin, const unsigned char* end);
    void take_token_rest();

    // The text of the blocks before the one in hand.
    std::uint64_t taken_before_ = 0;
    // Lines, where counted: the line the reading is on, and where it began.
    bool counting_lines_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0;
    TextPosition token_position_;
    std::uint64_t token_start_ = 0;
    // Where lines are counted: what is kept of the text, where the body's
    // text began, and where the last number read by the general path ended.
    TextMarks* marks_ = nullptr;
    std::uint64_t counted_from_ = 0;
    std::uint64_t general_number_end_ = ~std::uint64_t{0};
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::array<char, 21> token_;
    std::size_t token_length_ = 0;
    // The word of the first glued number, and whether its rest goes on into
    // the next block.
    GluedWord glued_word_;
    bool glued_word_kept_ = false;
    bool glued_word_goes_on_ = false;
    ReadingRecord* record_ = nullptr;
    // The bytes read, and after the last of them a NUL, which is neither white
    // space nor a digit: the scanning loops stop at it without testing for the
    // end of the buffer at every byte.
    DosTextSource source_;
};

} // namespace rowshare
