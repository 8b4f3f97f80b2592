#include "matrix_reader.h"

#include <sstream>
#include <string>

#include "load_nmz.h"
#include "matrix_body.h"
#include "mended_copy.h"
#include "mending_hints.h"
#include "message.h"
#include "reading_record.h"
#include "trailing_text.h"

namespace rowshare {

namespace {

// Whether the reading stopped on the file's first line, no line feed read:
// where the lines are counted (from the line after the column names), on
// line 1; else where the column name line, too long, was the first.
bool stopped_on_the_first_line(const DosTextInput& input, const MatrixPlaces& places) {
    return input.counting_lines() ? input.position().line == 1 : places.name_line <= 1;
}

// Has the readers record into `record` what they read of `input`, for as
// long as it lives.
class RecordedBy {
  public:
    RecordedBy(DosTextInput& input, ReadingRecord& record) : input_(input) {
        input.record_into(&record);
    }
    ~RecordedBy() { input_.record_into(nullptr); }
    RecordedBy(const RecordedBy&) = delete;
    RecordedBy& operator=(const RecordedBy&) = delete;

  private:
    DosTextInput& input_;
};

} // namespace

// The column name line read, and the total column set apart from the
// response columns, of which there may be at most 30.
bool MatrixReader::read_column_names(DosTextInput& input, std::string_view file_name,
                                     std::ostream& said) {
    if (load_names(table_.line_buffer, input, table_.column_names, &table_.column_count,
                   "matrix column", 1, said) != 0) {
        write_message(said, {"\nERROR in loading column names from matrix file: ", file_name});
        return false;
    }
    --table_.column_count;
    if (table_.column_count > max_responses) {
        write_message(said, {"\nERROR: Too many responses in matrix file: ", file_name});
        if (ReadingRecord* const record = input.record())
            record->too_many_responses();
        return false;
    }
    return true;
}

// Inlined into read(), which every file takes.
[[gnu::always_inline]] inline bool
MatrixReader::read_parts(DosTextInput& input, std::string_view file_name, std::ostream& said) {
    table_.clear();
    return read_column_names(input, file_name, said) &&
           load_matrix_body(input, table_, file_name, said);
}

bool MatrixReader::read_recorded(DosTextInput& input, std::string_view file_name,
                                 std::ostream& said, Explanation& lines) {
    places_.start();
    ReadingRecord record(lines, places_, table_);
    const RecordedBy recorded(input, record);
    return read_parts(input, file_name, said);
}

bool MatrixReader::read_for_check(DosTextInput& input, Refusal& refusal) {
    return read_recorded(input, "", refusal.messages(), refusal.details());
}

const MatrixPlaces* MatrixReader::read_again_explaining(DosTextInput& input,
                                                        std::string_view file_name,
                                                        Explanation& lines) {
    if (!input.read_again_from_start())
        return nullptr;
    std::ostringstream said_already;
    // A file read whole is read on to the end of a glued grand total's word,
    // as a refused reading reads on where it stopped.
    if (read_recorded(input, file_name, said_already, lines)) {
        input.read_on_to_line_end();
        input.finish_glued_word();
    }
    places_.utf16_text = places_.utf16_text || input.began_as_utf16();
    places_.lines_end_with_cr_alone = input.cr_read() && stopped_on_the_first_line(input, places_);
    return &places_;
}

MatrixReading MatrixReader::read(DosTextInput& input, std::string_view file_name, bool explaining,
                                 Refusal& refusal) {
    matrix_.input = nullptr;
    matrix_.reader = nullptr;
    // The reading knows nothing of --explain: where the file is refused, it
    // is read again from the bytes kept, its places counted.
    input.keep_bytes_read(explaining);
    const bool read = read_parts(input, file_name, refusal.messages());
    input.keep_bytes_read(false); // not the text after the grand total
    if (refusal.took_read_failure(input, file_name))
        return {nullptr, &refusal};
    if (!read) {
        refusal.note_mendable();
        if (explaining && read_again_explaining(input, file_name, refusal.details()) != nullptr) {
            MendedCopy copy(input);
            add_reading_hints(table_, places_, input.glued_word(), copy, refusal.details());
        }
        return {nullptr, &refusal};
    }
    if (explaining) {
        matrix_.input = &input;
        matrix_.reader = this;
        matrix_.file_name = file_name;
    }
    return {&matrix_, nullptr};
}

bool MatrixReader::read_to_the_end(DosTextInput& input, std::string_view file_name,
                                   Refusal& refusal) {
    TrailingText(input).skip();
    return !refusal.took_read_failure(input, file_name);
}

} // namespace rowshare
