#include "matrix_body.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "message.h"

namespace rowshare {

namespace {

constexpr const char* not_a_value_range = " is not a whole number from -2147483648 to 2147483647";

// A place of the body that holds a value: a data row (its index) or the
// TOTAL row (-1), and its column (the number of response columns for the
// total).
struct Place {
    int row;
    int column;
};
constexpr int total_row = BodyStop::total_row;

// Takes the rest of the line, up to (not including) its line feed, and
// returns the number of words in it: runs of bytes other than white space,
// but for one that goes on the word of the last token read (where `in_word`,
// the last token read being glued to what follows).
std::uint64_t take_words_to_line_end(DosTextInput& input, bool in_word) {
    std::uint64_t words = 0;
    for (int byte = input.peek(); byte != end_of_input && byte != '\n'; byte = input.peek()) {
        input.get();
        const bool word_byte = !is_white_space(byte);
        if (word_byte && !in_word)
            ++words;
        in_word = word_byte;
    }
    return words;
}

class BodyReader {
  public:
    BodyReader(DosTextInput& input, const MatrixTable& table, std::string_view file_name,
               std::ostream& err, Explaining* explaining)
        : input_(input), table_(table), file_name_(file_name), err_(err), explaining_(explaining) {}

    // The usual value costs no more than reading it: all else is out of line.
    bool read_value(std::int32_t& value, Place place) {
        const DosTextInput::NumberRead read = input_.read_int(value);
        if (read == DosTextInput::NumberRead::value) [[likely]]
            return true;
        refuse_value(read, place);
        return false;
    }

    [[gnu::noinline]] void refuse_value(DosTextInput::NumberRead read, Place place) {
        if (read == DosTextInput::NumberRead::end) {
            refuse("\nERROR: Insufficient values in matrix file: ");
            explain_end(place);
            return;
        }
        write_message(err_, {"\nERROR: Invalid value '", shown_word(err_, input_.invalid_token()),
                             "' in matrix file: ", file_name_});
        explain_invalid(place);
    }

    // A row's counts, the hot loop of the tool: the place of a value is
    // worked out only where it fails.
    bool read_values(std::int32_t* values, int row) {
        std::int32_t* const end = values + table_.column_count;
        for (std::int32_t* value = values; value < end; ++value) {
            const DosTextInput::NumberRead read = input_.read_int(*value);
            if (read != DosTextInput::NumberRead::value) [[unlikely]] {
                refuse_value(read, {row, static_cast<int>(value - values)});
                return false;
            }
        }
        return true;
    }

    // While explaining: a value, and where it begins.
    bool read_value_at(std::int32_t& value, Place place, std::uint64_t& start) {
        const DosTextInput::NumberRead read = input_.read_int_at(value, start);
        if (read == DosTextInput::NumberRead::value) [[likely]]
            return true;
        refuse_value(read, place);
        return false;
    }

    // A row's counts, each kept where it begins while explaining.
    bool read_counts(std::int32_t* values, int row) {
        if (explaining_ == nullptr)
            return read_values(values, row);
        std::uint64_t* const starts = places().count_at[static_cast<std::size_t>(row)].data();
        for (int j = 0; j < table_.column_count; ++j)
            if (!read_value_at(values[j], {row, j}, starts[j]))
                return false;
        return true;
    }
    // A total, kept at `start` while explaining.
    bool read_total(std::int32_t& value, Place place, std::uint64_t& start) {
        return explaining_ == nullptr ? read_value(value, place)
                                      : read_value_at(value, place, start);
    }

    // Reads a row name into `slot`. False when the data rows end here: at the
    // token "TOTAL" or at the end of the input (then `ended` is set).
    bool read_row_name(Name& slot, bool& ended) {
        const std::size_t length = input_.read_token(slot.data(), max_name_length);
        if (explaining_ != nullptr)
            name_at_ = input_.token_position();
        ended = length == 0;
        const bool total = length == 5 && std::memcmp(slot.data(), "TOTAL", 5) == 0;
        if (explaining_ != nullptr && !ended)
            place_row_name(slot, length, total);
        return length != 0 && !total;
    }

    [[gnu::noinline]] void place_row_name(const Name& name, std::size_t length, bool total) {
        MatrixPlaces& said = places();
        const int index = said.row_names_read++;
        said.row_name_at[static_cast<std::size_t>(index)] = name_at_;
        said.total_row_read = total;
        if (!total && length == 5 && said.other_case_total_row < 0 &&
            std::equal(name.begin(), name.begin() + 5, "TOTAL", [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            }))
            said.other_case_total_row = index;
    }

    bool explaining() const { return explaining_ != nullptr; }
    MatrixPlaces& places() { return explaining_->places; }
    // Where the row name or the token TOTAL read last begins.
    TextPosition name_at() const { return name_at_; }

    void refuse(const char* message) { write_message(err_, {message, file_name_}); }
    void explain(TextPosition at, Explanation::Parts text) {
        if (explaining_ != nullptr)
            explaining_->lines.add_at(at, text);
    }
    void explain_line(std::uint64_t line, Explanation::Parts text) {
        if (explaining_ != nullptr)
            explaining_->lines.add_at_line(line, text);
    }
    // Whether the data rows ended with the input rather than at TOTAL.
    void note_rows_ended_with_input(bool ended) { rows_ended_with_input_ = ended; }
    // The input ended before the TOTAL row: after some data rows, or before
    // the column names had shown anything at all.
    void explain_end_before_total_row() {
        if (explaining_ == nullptr)
            return;
        if (!explaining_->places.column_names_found) {
            explaining_->lines.add({"the input holds no column names"});
        } else {
            const int rows = table_.row_count;
            explaining_->lines.add({"the input ends after ", std::to_string(rows), " data row",
                                    rows == 1 ? "" : "s", ", before the TOTAL row"});
        }
        explain_ctrl_z();
    }

    // Where a total is kept while explaining: a place nothing reads otherwise.
    std::uint64_t& row_total_place(int row) {
        return explaining_ != nullptr ? places().row_total_at[static_cast<std::size_t>(row)]
                                      : unused_place_;
    }
    std::uint64_t& column_total_place(int column) {
        return explaining_ != nullptr ? places().column_total_at[static_cast<std::size_t>(column)]
                                      : unused_place_;
    }
    std::uint64_t& grand_total_place() {
        return explaining_ != nullptr ? places().grand_total_at : unused_place_;
    }

    // Where the reading stopped while explaining, the rest of its line is
    // read for its words, and the first glued word to its end.
    void read_on_after_stop() {
        if (explaining_ == nullptr)
            return;
        BodyStop& stop = places().stop;
        const bool after_grand_total = stop.kind == BodyStop::Kind::no_rows_or_columns;
        input_.read_on_for_explaining();
        stop.words_after =
            take_words_to_line_end(input_, after_grand_total && input_.next_byte_glued());
        input_.finish_glued_word();
    }

    // Where the reading stopped, and the detail line said there.
    void note_stop(BodyStop::Kind kind, Place place, std::uint64_t detail_line, int detail_row) {
        if (explaining_ == nullptr)
            return;
        BodyStop& stop = places().stop;
        stop.kind = kind;
        stop.row = place.row;
        stop.values_read = place.column;
        stop.detail_line = detail_line;
        stop.detail_row = detail_row;
    }

  private:
    std::string row_label(int row) const {
        return row == total_row ? std::string("the TOTAL row")
                                : rowshare::row_label(table_.row_names[row]);
    }
    const std::string& column_name(int column) const {
        return explaining_->places.column_names[static_cast<std::size_t>(column)];
    }

    void explain_end(Place place) {
        if (explaining_ == nullptr)
            return;
        if (rows_ended_with_input_) {
            note_stop(BodyStop::Kind::input_ended, place, 0, BodyStop::no_row);
            explain_end_before_total_row();
            return;
        }
        note_stop(BodyStop::Kind::input_ended, place, name_at_.line, place.row);
        places().stop.inside_row = true;
        const std::string name = row_label(place.row);
        explaining_->lines.add_at(name_at_, {name, " ends after ", std::to_string(place.column),
                                             " of ", std::to_string(table_.column_count + 1),
                                             place.row == total_row ? " totals" : " numbers"});
        explain_ctrl_z();
    }

    void explain_invalid(Place place) {
        if (explaining_ == nullptr)
            return;
        const TextPosition at = input_.invalid_token_position();
        note_stop(BodyStop::Kind::invalid_value, place, at.line, place.row);
        places().stop.invalid_at = at;
        const std::string row = place.row == total_row ? "TOTAL row" : row_label(place.row);
        explaining_->lines.add_at(at, {row, ", column '", column_name(place.column), "': '",
                                       input_.invalid_token(), "'", not_a_value_range});
    }

    void explain_ctrl_z() {
        if (input_.ended_at_ctrl_z())
            explaining_->lines.add_at(input_.position(), {"the input ends here, at a Ctrl-Z byte"});
    }

    DosTextInput& input_;
    const MatrixTable& table_;
    std::string_view file_name_;
    std::ostream& err_;
    Explaining* explaining_;
    TextPosition name_at_;
    bool rows_ended_with_input_ = false;
    std::uint64_t unused_place_ = 0;
};

// The rows up to the token TOTAL, each a name, its counts and its total.
bool read_data_rows(BodyReader& reader, MatrixTable& table) {
    bool ended = false;
    while (reader.read_row_name(table.row_names[table.row_count], ended)) {
        const int row = table.row_count;
        if (row == max_rows) {
            reader.refuse("\nERROR: Too many rows in matrix file: ");
            reader.note_stop(BodyStop::Kind::too_many_rows, {row, 0}, reader.name_at().line, row);
            reader.explain(reader.name_at(),
                           {"row '", shown_name(table.row_names[row]), "' is data row ",
                            std::to_string(max_rows + 1), "; at most ", std::to_string(max_rows),
                            " data rows"});
            return false;
        }
        if (!reader.read_counts(table.counts[row].data(), row))
            return false;
        if (!reader.read_total(table.row_totals[row], {row, table.column_count},
                               reader.row_total_place(row)))
            return false;
        ++table.row_count;
    }
    reader.note_rows_ended_with_input(ended);
    return true;
}

// The TOTAL row: a total for each response column, then the grand total.
bool read_total_row(BodyReader& reader, MatrixTable& table) {
    const int columns = table.column_count;
    for (int j = 0; j < columns; ++j)
        if (!reader.read_total(table.column_totals[j], {total_row, j},
                               reader.column_total_place(j)))
            return false;
    return reader.read_total(table.grand_total, {total_row, columns}, reader.grand_total_place());
}

// No response column, or no data row: the TOTAL row read, the body refused.
void refuse_no_rows_or_columns(BodyReader& reader, const MatrixTable& table) {
    reader.refuse("\nERROR: Row or column counts not bigger than 0 for matrix file: ");
    if (!reader.explaining())
        return;
    const MatrixPlaces& said = reader.places();
    const int columns = table.column_count;
    if (columns == 0)
        reader.explain_line(said.name_line,
                            {"the column name line holds no response column, only the "
                             "total column '",
                             said.column_names[0], "'"});
    if (table.row_count <= 0)
        reader.explain(reader.name_at(), {"the TOTAL row comes before any data row"});
    const bool rows = table.row_count > 0;
    reader.note_stop(BodyStop::Kind::no_rows_or_columns, {total_row, columns + 1},
                     rows ? said.name_line : reader.name_at().line,
                     rows ? BodyStop::no_row : total_row);
}

} // namespace

bool load_matrix_body(DosTextInput& input, MatrixTable& table, std::string_view file_name,
                      std::ostream& err, Explaining* explaining) {
    BodyReader reader(input, table, file_name, err, explaining);
    table.row_count = 0;
    if (!read_data_rows(reader, table) || !read_total_row(reader, table)) {
        reader.read_on_after_stop();
        return false;
    }
    if (table.column_count <= 0 || table.row_count <= 0) {
        refuse_no_rows_or_columns(reader, table);
        reader.read_on_after_stop();
        return false;
    }
    return true;
}

} // namespace rowshare
