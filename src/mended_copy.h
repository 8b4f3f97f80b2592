// A copy of the matrix file in hand with one line mended, read as the file
// was: how --explain makes sure that what a hint tells the user to change
// would mend the file before it gives the hint. The copy is made of what the
// reading has read and, of a regular file, at most read_past bytes more;
// where that is not enough to tell, or a read fails, it tells nothing.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos_text_input.h"
#include "explanation.h"
#include "matrix_table.h"

namespace rowshare {

// The text of `bytes` as reading takes it: a UTF-8 byte order mark at the
// start dropped, CRs dropped, up to the first Ctrl-Z (`cut` then set).
std::string text_as_read(std::string_view bytes, bool& cut);

// The line a reading that stopped as `places` say failed at: past every line
// where the input ended, 0 where it failed before the body.
std::uint64_t failure_line(const MatrixPlaces& places);

// A line changed as a hint tells, and the column from which it takes words
// away (none: past every column).
struct Mend {
    std::string text;
    std::uint64_t taken_from = std::numeric_limits<std::uint64_t>::max();
};

// `text` made to hold `words` words: zeros added at its end, or the words
// past them taken away.
Mend with_words(std::string_view text, std::uint64_t words);

class MendedCopy {
  public:
    static constexpr std::uint64_t read_past = std::uint64_t{1} << 20;

    // A copy of the file `input` reads; nothing is read before it is needed.
    explicit MendedCopy(DosTextInput& input);
    ~MendedCopy();
    MendedCopy(const MendedCopy&) = delete;
    MendedCopy& operator=(const MendedCopy&) = delete;

    // Line `number` (from 1) of the text, without its line feed; none where
    // the copy does not hold it whole.
    std::optional<std::string_view> line(std::uint64_t number);

    // What the reading of the mended copy found. `decided` is false where it
    // needed more of the file than the copy holds.
    struct Reading {
        bool decided = false;
        bool read_whole = false; // up to its grand total
        const MatrixTable* table = nullptr;
        const MatrixPlaces* places = nullptr;
    };
    // Reads the copy with line `number` replaced by `text`.
    Reading read_with(std::uint64_t number, std::string_view text);

    // Whether the file, whose reading stopped as `places` say, reads further
    // with `mend` for line `number`: where its reading fails at a later line,
    // or not at all, and reads the word the file failed at as it stands in a
    // well-formed file (a row's name where it begins its line, a value where
    // it does not, or text after the grand total); a word the mend takes
    // away is not asked about. False where the copy cannot tell. Where
    // `reading` is given, it gets what the reading of the mended copy found.
    bool reads_further(const MatrixPlaces& places, std::uint64_t number, const Mend& mend,
                       Reading* reading = nullptr);

  private:
    bool load();

    DosTextInput& input_;
    enum class State { unread, usable, unusable };
    State state_ = State::unread;
    std::string text_;
    bool whole_ = false;
    std::vector<std::size_t> line_starts_;
    std::unique_ptr<MatrixTable> table_;
    std::unique_ptr<MatrixPlaces> places_;
};

} // namespace rowshare
