#include "totals_check.h"

#include <filesystem>
#include <system_error>

namespace rowshare {

namespace fs = std::filesystem;

bool percentage_file_is_matrix_file(std::string_view matrix_file,
                                    const std::string& percentage_path) {
    std::error_code error;
    return fs::equivalent(fs::path(matrix_file), fs::path(percentage_path), error) && !error;
}

void warn_replacing(const std::string& percentage_path, std::ostream& out) {
    out << "\nWARNING: File " << percentage_path << " will be replaced";
    out.flush();
}

namespace {

void recompute_totals(MatrixTable& table) {
    table.computed_grand_total = 0;
    for (int j = 0; j < table.column_count; ++j)
        table.computed_column_totals[j] = 0;
    for (int i = 0; i < table.row_count; ++i) {
        table.computed_row_totals[i] = 0;
        for (int j = 0; j < table.column_count; ++j) {
            const std::int64_t count = table.counts[i][j];
            table.computed_row_totals[i] += count;
            table.computed_column_totals[j] += count;
            table.computed_grand_total += count;
        }
    }
}

bool totals_agree(const MatrixTable& table) {
    for (int i = 0; i < table.row_count; ++i)
        if (table.computed_row_totals[i] != table.row_totals[i])
            return false;
    for (int j = 0; j < table.column_count; ++j)
        if (table.computed_column_totals[j] != table.column_totals[j])
            return false;
    return table.computed_grand_total == table.grand_total;
}

} // namespace

bool check_totals(MatrixTable& table, std::string_view file_name, std::ostream& err) {
    recompute_totals(table);
    if (totals_agree(table))
        return true;
    err << "\nERROR: Recalculated and input totals are not equal for matrix file: " << file_name;
    return false;
}

} // namespace rowshare
