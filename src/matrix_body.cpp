#include "matrix_body.h"

#include <cstring>

#include "message.h"

namespace rowshare {

namespace {

class BodyReader {
  public:
    BodyReader(DosTextInput& input, std::string_view file_name, std::ostream& err)
        : input_(input), file_name_(file_name), err_(err) {}

    bool read_value(std::int32_t& value) {
        switch (input_.read_int(value)) {
        case DosTextInput::NumberRead::value:
            return true;
        case DosTextInput::NumberRead::end:
            refuse("\nERROR: Insufficient values in matrix file: ");
            return false;
        case DosTextInput::NumberRead::invalid:
            if (input_.read_error() == 0)
                write_message(err_, {"\nERROR: Invalid value '", input_.invalid_token(),
                                     "' in matrix file: ", file_name_});
            return false;
        }
        return false;
    }

    // Reads a row name into `slot`. False when the data rows end here: at the
    // token "TOTAL" or at the end of the input.
    bool read_row_name(Name& slot) {
        const std::size_t length = input_.read_token(slot.data(), max_name_length);
        return length != 0 && !(length == 5 && std::memcmp(slot.data(), "TOTAL", 5) == 0);
    }

    // Where a read failed, what was read is not the file: the caller says so
    // in place of any message here.
    void refuse(const char* message) {
        if (input_.read_error() == 0)
            write_message(err_, {message, file_name_});
    }

  private:
    DosTextInput& input_;
    std::string_view file_name_;
    std::ostream& err_;
};

bool read_values(BodyReader& reader, std::int32_t* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!reader.read_value(values[i]))
            return false;
    return true;
}

} // namespace

bool load_matrix_body(DosTextInput& input, MatrixTable& table, std::string_view file_name,
                      std::ostream& err) {
    BodyReader reader(input, file_name, err);
    const int columns = table.column_count;
    table.row_count = 0;
    while (reader.read_row_name(table.row_names[table.row_count])) {
        if (table.row_count == max_rows) {
            reader.refuse("\nERROR: Too many rows in matrix file: ");
            return false;
        }
        const int row = table.row_count;
        if (!read_values(reader, table.counts[row].data(), columns) ||
            !reader.read_value(table.row_totals[row]))
            return false;
        ++table.row_count;
    }
    if (!read_values(reader, table.column_totals.data(), columns) ||
        !reader.read_value(table.grand_total))
        return false;
    if (columns <= 0 || table.row_count <= 0) {
        reader.refuse("\nERROR: Row or column counts not bigger than 0 for matrix file: ");
        return false;
    }
    return true;
}

} // namespace rowshare
