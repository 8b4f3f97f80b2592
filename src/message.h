// Messages to the console streams, each written with one write: its parts are
// joined first, so that no message is split between writes. Words from
// outside the tool in them (file names, the words of a matrix file) reach a
// terminal only as text, never as a command to it.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace rowshare {

void write_message(std::ostream& stream, std::initializer_list<std::string_view> parts);

// The run's two message streams: the progress, errors and notices, and the
// replacement warnings.
struct Streams {
    std::ostream& err;
    std::ostream& out;
};

// `text` with every byte that a terminal may take as a command written as
// \xHH (two upper-case hex digits): the bytes below 32 but the tab, 127, both
// bytes of a UTF-8 U+0080 to U+009F (C2 80 to C2 9F), and a byte 80 to 9F
// that is no part of a valid UTF-8 sequence. Any other byte stays, so that
// text already escaped stays as it is.
std::string escaped_for_terminal(std::string_view text);

// The length of the valid UTF-8 sequence of more than one byte at the start
// of `text`, or 0.
std::size_t utf8_sequence_length(std::string_view text);

// Whether the words from outside in the messages to `stream` are escaped, as
// they are where the messages go to a terminal; off until set.
void escape_words(std::ostream& stream, bool escaped);
// `word` as the messages to `stream` show it: the word itself, or its escaped
// form, held here (so that the usual word costs no copy).
class ShownWord {
  public:
    ShownWord(std::ostream& stream, std::string_view word) : text_(word) {
        if (stream.iword(escaped_words_slot) != 0)
            escape();
    }
    ShownWord(const ShownWord&) = delete;
    ShownWord& operator=(const ShownWord&) = delete;

    std::string_view text() const { return text_; }
    operator std::string_view() const { return text_; }

    // The slot of each stream's setting of escape_words().
    static const int escaped_words_slot;

  private:
    void escape();

    std::string escaped_;
    std::string_view text_;
};

inline ShownWord shown_word(std::ostream& stream, std::string_view word) {
    return ShownWord(stream, word);
}

} // namespace rowshare
