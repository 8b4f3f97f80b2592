#include "matrix_body.h"

#include <algorithm>
#include <cstring>

#include "message.h"
#include "reading_record.h"

namespace rowshare {

namespace {

constexpr int total_row = BodyStop::total_row;

class BodyReader {
  public:
    BodyReader(DosTextInput& input, const MatrixTable& table, std::string_view file_name,
               std::ostream& err)
        : input_(input), table_(table), file_name_(file_name), err_(err), record_(input.record()) {}

    // The usual value costs no more than reading it: all else is out of line.
    bool read_value(std::int32_t& value, BodyPlace place) {
        const DosTextInput::NumberRead read = input_.read_int(value);
        if (read == DosTextInput::NumberRead::value) [[likely]]
            return true;
        refuse_value(read, place);
        return false;
    }

    [[gnu::noinline]] void refuse_value(DosTextInput::NumberRead read, BodyPlace place) {
        ReadingRecord* const record = record_;
        if (read == DosTextInput::NumberRead::end) {
            refuse("\nERROR: Insufficient values in matrix file: ");
            if (record != nullptr)
                record->input_ended(place, input_);
            return;
        }
        write_message(err_, {"\nERROR: Invalid value '", shown_word(err_, input_.invalid_token()),
                             "' in matrix file: ", file_name_});
        if (record != nullptr)
            record->invalid_value(place, input_);
    }

    // A row's counts, each kept where it begins where the reading is
    // recorded.
    bool read_counts(std::int32_t* values, int row) {
        if (record_ == nullptr)
            return read_values(values, row);
        return read_counts_recorded(values, row);
    }

    // A row's counts, the hot loop of the tool: the place of a value is
    // worked out only where it fails.
    bool read_values(std::int32_t* values, int row) {
        std::int32_t* const end = values + table_.column_count;
        for (std::int32_t* value = values + input_.read_usual_ints(values, table_.column_count);
             value < end; ++value) {
            const DosTextInput::NumberRead read = input_.read_int(*value);
            if (read != DosTextInput::NumberRead::value) [[unlikely]] {
                refuse_value(read, {row, static_cast<int>(value - values)});
                return false;
            }
        }
        return true;
    }

    // A total of a data row or of the TOTAL row.
    bool read_total(std::int32_t& value, BodyPlace place) {
        if (record_ == nullptr)
            return read_value(value, place);
        return read_total_recorded(value, place);
    }

    // Reads the usual data rows that follow into the table, where the
    // reading is not recorded: as many as read_row_name(), read_counts() and
    // read_total() would read, with the same result.
    void read_usual_rows(MatrixTable& table) {
        if (record_ != nullptr)
            return;
        const int first = table.row_count;
        const DosTextInput::UsualRows rows = {
            table.row_names[static_cast<std::size_t>(first)].data(),
            sizeof(Name),
            table.row_name_lengths.data() + first,
            table.counts[static_cast<std::size_t>(first)].data(),
            max_names,
            table.row_totals.data() + first,
            table.column_count,
            max_rows - first};
        const int read = input_.read_usual_rows(rows);
        std::fill_n(table.counts_unsigned.begin() + first, read, true);
        table.row_count += read;
    }

    // Reads a row name into `slot`. False when the data rows end here: at the
    // token "TOTAL" or at the end of the input (then `ended` is set).
    bool read_row_name(Name& slot, bool& ended) {
        const std::size_t length = input_.read_token(slot.data(), max_name_length);
        ended = length == 0;
        const bool total = length == 5 && std::memcmp(slot.data(), "TOTAL", 5) == 0;
        if (record_ != nullptr)
            record_->row_name(slot, length, total, input_.token_position());
        return length != 0 && !total;
    }

    void refuse(const char* message) { write_message(err_, {message, file_name_}); }
    ReadingRecord* record() { return record_; }

  private:
    // A value, and where it begins.
    bool read_value_at(std::int32_t& value, BodyPlace place, std::uint64_t& start) {
        const DosTextInput::NumberRead read = input_.read_int_at(value, start);
        if (read == DosTextInput::NumberRead::value) [[likely]]
            return true;
        refuse_value(read, place);
        return false;
    }

    // A value, recorded where it begins.
    bool read_value_recorded(std::int32_t& value, BodyPlace place) {
        std::uint64_t start = 0;
        if (!read_value_at(value, place, start))
            return false;
        record_->number(place, start);
        return true;
    }

    [[gnu::noinline]] bool read_total_recorded(std::int32_t& value, BodyPlace place) {
        return read_value_recorded(value, place);
    }

    [[gnu::noinline]] bool read_counts_recorded(std::int32_t* values, int row) {
        for (int j = 0; j < table_.column_count; ++j)
            if (!read_value_recorded(values[j], {row, j}))
                return false;
        return true;
    }

    DosTextInput& input_;
    const MatrixTable& table_;
    std::string_view file_name_;
    std::ostream& err_;
    ReadingRecord* const record_;
};

// The rows up to the token TOTAL, each a name, its counts and its total.
bool read_data_rows(BodyReader& reader, MatrixTable& table) {
    bool ended = false;
    for (;;) {
        reader.read_usual_rows(table);
        if (!reader.read_row_name(table.row_names[table.row_count], ended))
            break;
        const int row = table.row_count;
        if (row == max_rows) {
            reader.refuse("\nERROR: Too many rows in matrix file: ");
            if (ReadingRecord* const record = reader.record())
                record->too_many_rows(row);
            return false;
        }
        if (!reader.read_counts(table.counts[row].data(), row))
            return false;
        if (!reader.read_total(table.row_totals[row], {row, table.column_count}))
            return false;
        table.counts_unsigned[static_cast<std::size_t>(row)] = false;
        table.row_name_lengths[static_cast<std::size_t>(row)] =
            static_cast<std::uint8_t>(std::strlen(table.row_names[row].data()));
        ++table.row_count;
    }
    if (ReadingRecord* const record = reader.record())
        record->rows_ended_with_input(ended);
    return true;
}

// The TOTAL row: a total for each response column, then the grand total.
bool read_total_row(BodyReader& reader, MatrixTable& table) {
    const int columns = table.column_count;
    for (int j = 0; j < columns; ++j)
        if (!reader.read_total(table.column_totals[j], {total_row, j}))
            return false;
    return reader.read_total(table.grand_total, {total_row, columns});
}

} // namespace

bool load_matrix_body(DosTextInput& input, MatrixTable& table, std::string_view file_name,
                      std::ostream& err) {
    BodyReader reader(input, table, file_name, err);
    table.row_count = 0;
    const bool read = read_data_rows(reader, table) && read_total_row(reader, table);
    const bool rows_and_columns = read && table.column_count > 0 && table.row_count > 0;
    if (read && !rows_and_columns)
        reader.refuse("\nERROR: Row or column counts not bigger than 0 for matrix file: ");
    if (rows_and_columns)
        return true;
    if (ReadingRecord* const record = reader.record()) {
        if (read)
            record->no_rows_or_columns();
        record->read_on_after_stop(input);
    }
    return false;
}

} // namespace rowshare
