/*
 * Tries out a one-line change to the matrix file in memory and judges whether the reading then
 * gets further. The bytes are fetched and cleaned at the first call that needs them, and lines are
 * numbered from that text. Each trial splices a replacement line into a fresh string and runs a
 * separate MatrixReader over it, with a table and places owned by the copy, so the caller's own
 * are untouched. The verdict compares where the two readings failed, then how the trial took the
 * word the file failed at.
 */
#include "mended_copy.h"

#include <algorithm>
#include <limits>
#include <new>

#include "body_tokens.h"
#include "matrix_reader.h"
#include "refusal.h"
#include "white_space.h"

namespace rowshare {

// The bytes "a\r\nb\x1Ac" give "a\nb" with `cut` true.
std::string text_as_read(std::string_view bytes, bool& cut) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t ctrl_z = bytes.find('\x1A');
    cut = ctrl_z != std::string_view::npos;
    bytes = bytes.substr(0, ctrl_z);
    std::string text;
    text.reserve(bytes.size());
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text),
                 [](char byte) { return byte != '\r'; });
    return text;
}

MendedCopy::MendedCopy(DosTextInput& input) : input_(input) {}

MendedCopy::~MendedCopy() = default;

// The text, once: where the copy is not the whole file, it ends with its last
// whole line, so that no word in it is cut short.
bool MendedCopy::load() {
    if (state_ != State::unread)
        return state_ == State::usable;
    // Set before the work starts, so that a failed fetch or a lack of memory leaves the copy
    // unusable and later calls return at once instead of trying again.
    state_ = State::unusable;
    try {
        std::string bytes;
        bool whole = false;
        if (!input_.bytes_from_start(read_past, bytes, whole))
            return false;
        bool cut = false;
        text_ = text_as_read(bytes, cut);
        // Text ended by Ctrl-Z is complete however many bytes follow, so it counts as whole even
        // when the fetch stopped short.
        whole_ = whole || cut;
        if (!whole_)
            text_.resize(text_.rfind('\n') + 1); // npos + 1: nothing
        // "a\nb\n" gives the starts 0, 2 and 4; the last equals the text's size and stands for the
        // empty line after the final line feed.
        line_starts_.push_back(0);
        for (std::size_t at = text_.find('\n'); at != std::string::npos;
             at = text_.find('\n', at + 1))
            line_starts_.push_back(at + 1);
        table_ = std::make_unique<MatrixTable>();
        places_ = std::make_unique<MatrixPlaces>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    state_ = State::usable;
    return true;
}

std::optional<std::string_view> MendedCopy::line(std::uint64_t number) {
    if (!load() || number == 0 || number > line_starts_.size())
        return std::nullopt;
    const std::size_t start = line_starts_[number - 1];
    // In a partial copy that empty last line is only where the cut fell, and the file may hold
    // text there.
    if (!whole_ && start == text_.size())
        return std::nullopt; // the line after the copy's last
    const std::size_t end = std::min(text_.find('\n', start), text_.size());
    return std::string_view(text_).substr(start, end - start);
}

MendedCopy::Reading MendedCopy::read_with(std::uint64_t number, std::string_view text) {
    const std::optional<std::string_view> original = line(number);
    if (!original)
        return {};
    try {
        const std::size_t start = line_starts_[number - 1];
        std::string mended = text_.substr(0, start);
        mended += text;
        // The original's size leaves out its line feed, so the feed is kept and later lines keep
        // their numbers, as long as `text` has no line feed of its own.
        mended.append(text_, start + original->size());
        DosTextInput copy(mended.size());
        copy.open_text(mended);
        Refusal unsaid;
        unsaid.start("");
        MatrixReader reader(*table_, *places_);
        const bool read_whole = reader.read_for_check(copy, unsaid);
        const bool ran_out = places_->stop.kind == BodyStop::Kind::input_ended;
        // Running out of input proves nothing when the copy is partial, since the file goes on; a
        // failure met earlier, or a whole reading, is decisive either way. The pointers lead to
        // storage the next call overwrites.
        return {whole_ || read_whole || !ran_out, read_whole, table_.get(), places_.get()};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// Where a reading failed: the line (past every line where the input ended,
// 0 where it failed before the body) and the word it failed at, if at one.
struct Failure {
    std::uint64_t line = 0;
    std::optional<TextPosition> word;
};

constexpr std::uint64_t past_every_line = std::numeric_limits<std::uint64_t>::max();

Failure failure_of(const MatrixPlaces& places) {
    const BodyStop& stop = places.stop;
    switch (stop.kind) {
    case BodyStop::Kind::invalid_value:
        return {stop.invalid_at.line, stop.invalid_at};
    case BodyStop::Kind::too_many_rows: {
        // Row indexes start at 0, so index max_rows is the first name beyond the limit.
        const TextPosition name = places.row_name_at(max_rows);
        return {name.line, name};
    }
    case BodyStop::Kind::no_rows_or_columns:
        return {places.position_of(places.grand_total_at()).line, std::nullopt};
    case BodyStop::Kind::input_ended:
        return {past_every_line, std::nullopt};
    case BodyStop::Kind::none:
        break;
    }
    return {};
}

} // namespace

std::uint64_t failure_line(const MatrixPlaces& places) {
    return failure_of(places).line;
}

namespace {

bool same_place(TextPosition a, TextPosition b) {
    return a.line == b.line && a.column == b.column;
}

bool before(TextPosition a, TextPosition b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Whether the copy's reading took `word` as it stands in a well-formed
// file: a row's name (or TOTAL) where it begins its line, a value where it
// does not, or text after the grand total of a copy read whole.
bool read_as_in_a_well_formed_file(TextPosition word, bool begins_line,
                                   const MendedCopy::Reading& copy) {
    const std::vector<BodyToken> tokens = tokens_read(*copy.places);
    // Tokens are matched by position: a number that begins a line, or a name in the middle of one,
    // shows that names and values have slipped out of step, even if the reading got further.
    const auto found = std::find_if(tokens.begin(), tokens.end(), [word](const BodyToken& token) {
        return same_place(token.at, word);
    });
    if (found != tokens.end())
        return found->kind == BodyToken::Kind::row_name ? begins_line
               : found->kind == BodyToken::Kind::number ? !begins_line
                                                        : false;
    return copy.read_whole && before(copy.places->position_of(copy.places->grand_total_at()), word);
}

} // namespace

bool MendedCopy::reads_further(const MatrixPlaces& places, std::uint64_t line, const Mend& mend,
                               Reading* found) {
    const Reading reading = read_with(line, mend.text);
    if (found != nullptr)
        *found = reading;
    // Must come before any use of `reading.places`, which is null when the trial could not be
    // made.
    if (!reading.decided)
        return false;
    const Failure failed = failure_of(places);
    if (!reading.read_whole && failure_of(*reading.places).line <= failed.line)
        return false;
    if (!failed.word || (failed.word->line == line && failed.word->column >= mend.taken_from))
        return true; // no word to ask about, or one the mend took away
    // Looked up in the unmended text, where the failed word's column was counted.
    const std::optional<std::string_view> text = this->line(failed.word->line);
    if (!text)
        return false;
    const std::string_view before_word = text->substr(0, failed.word->column - 1);
    const bool begins_line = std::all_of(before_word.begin(), before_word.end(), [](char byte) {
        return is_white_space(static_cast<unsigned char>(byte));
    });
    return read_as_in_a_well_formed_file(*failed.word, begins_line, reading);
}

Mend with_words(std::string_view text, std::uint64_t words) {
    std::uint64_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        while (at < text.size() && is_white_space(static_cast<unsigned char>(text[at])))
            ++at;
        if (at == text.size())
            break;
        // Tested only once a further word has been found, so trailing blanks don't count as one.
        // For 3 words, "a 1 2 3 4" is cut to "a 1 2 " with `taken_from` 7, the column of the first
        // word removed.
        if (count == words)
            return {std::string(text.substr(0, at)), at + 1};
        ++count;
        while (at < text.size() && !is_white_space(static_cast<unsigned char>(text[at])))
            ++at;
    }
    Mend mend{std::string(text)};
    // For 3 words, "a 1" becomes "a 1 0"; nothing is taken away, so `taken_from` stays past every
    // column.
    for (; count < words; ++count)
        mend.text += " 0";
    return mend;
}

} // namespace rowshare
