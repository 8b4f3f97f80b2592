// The report as CSV (RFC 4180), for R, pandas and spreadsheets: a header
// (an empty field, each response column's name, the total column's), one
// record per data row (its name, each percentage of its row total, the row
// total), and a last record TOTAL (each column total as a percentage of the
// grand total, then the grand total). CR LF ends every record.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "dos_text_output.h"
#include "matrix_table.h"
#include "outcome.h"
#include "totals_check.h"

namespace rowshare {

// Allocates and fills table.percentages as the percentage file does, then
// writes the CSV report to `output`, each percentage with `places` decimals
// (a zero among them), the digits of the percentage file's. Ends the run when
// memory for the percentage table runs out (its message on `err`).
Outcome write_csv_report(MatrixTable& table, const ComputedTotals& totals, int places,
                         DosTextOutput& output, std::ostream& err);

} // namespace rowshare
