#include "matrix_reader.h"

#include <string>

#include "load_nmz.h"
#include "matrix_body.h"
#include "mended_copy.h"
#include "mending_hints.h"
#include "message.h"

namespace rowshare {

namespace {

// Whether the reading stopped on the file's first line, no line feed read:
// where the lines are counted (from the line after the column names), on
// line 1; else where the column name line, too long, was the first.
bool stopped_on_the_first_line(const DosTextInput& input, const MatrixPlaces& places) {
    return input.counting_lines() ? input.position().line == 1 : places.name_line <= 1;
}

} // namespace

// The column name line read, and the total column set apart from the
// response columns, of which there may be at most 30.
bool MatrixReader::read_column_names(DosTextInput& input, std::string_view file_name,
                                     Refusal& refusal, Explaining* explaining) {
    std::ostream& said = refusal.messages();
    if (load_names(table_.line_buffer, input, table_.column_names, &table_.column_count,
                   "matrix column", 1, said, explaining) != 0) {
        write_message(said, {"\nERROR in loading column names from matrix file: ", file_name});
        return false;
    }
    --table_.column_count;
    if (table_.column_count > max_responses) {
        write_message(said, {"\nERROR: Too many responses in matrix file: ", file_name});
        if (explaining != nullptr)
            explaining->lines.add_at_line(places_.name_line,
                                          {"the column name line holds ",
                                           std::to_string(table_.column_count),
                                           " response columns and a total column; at most ",
                                           std::to_string(max_responses), " response columns"});
        return false;
    }
    return true;
}

// Inlined into read(), which every file takes.
[[gnu::always_inline]] inline bool MatrixReader::read_parts(DosTextInput& input,
                                                            std::string_view file_name,
                                                            Refusal& refusal,
                                                            Explaining* explaining) {
    table_.clear();
    places_.start();
    return read_column_names(input, file_name, refusal, explaining) &&
           load_matrix_body(input, table_, file_name, refusal.messages(), explaining);
}

bool MatrixReader::read_for_check(DosTextInput& input, Refusal& refusal) {
    Explaining with_places{refusal.details(), places_};
    return read_parts(input, "", refusal, &with_places);
}

MatrixReading MatrixReader::read(DosTextInput& input, std::string_view file_name, bool explaining,
                                 Refusal& refusal) {
    matrix_.places = nullptr;
    matrix_.input = nullptr;
    Explaining with_places{refusal.details(), places_};
    input.keep_bytes_read(explaining);
    const bool read = read_parts(input, file_name, refusal, explaining ? &with_places : nullptr);
    input.keep_bytes_read(false); // not the text after the grand total
    if (refusal.took_read_failure(input, file_name))
        return {nullptr, &refusal};
    places_.utf16_text = places_.utf16_text || input.began_as_utf16();
    places_.lines_end_with_cr_alone = input.cr_read() && stopped_on_the_first_line(input, places_);
    if (!read) {
        refusal.note_mendable();
        if (explaining) {
            MendedCopy copy(input);
            add_reading_hints(table_, places_, input.glued_word(), copy, refusal.details());
        }
        return {nullptr, &refusal};
    }
    if (explaining) {
        matrix_.places = &places_;
        matrix_.input = &input;
    }
    return {&matrix_, nullptr};
}

bool MatrixReader::read_to_the_end(DosTextInput& input, std::string_view file_name,
                                   Refusal& refusal) {
    while (!input.take_block().text.empty()) {
    }
    return !refusal.took_read_failure(input, file_name);
}

} // namespace rowshare
