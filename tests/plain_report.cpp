/*
 * Makes the expected report in two steps: it reads names and counts from the matrix with stream
 * extraction, adding up the row, column and grand totals itself, then lays them out with snprintf.
 * Totals written in the matrix are not used, so the result does not depend on them.
 */
#include "plain_report.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace test {

std::string plain_report(const std::string& matrix, int places) {
    std::istringstream in(matrix);
    std::vector<std::string> names;
    std::string line;
    std::getline(in, line);
    std::istringstream header(line);
    for (std::string name; header >> name;)
        names.push_back(name);
    // Needs at least one name in the first line; the column totals below are sized after this, so
    // they leave the total column out.
    names.pop_back(); // the total column
    struct Row {
        std::string name;
        std::vector<long> counts;
        long total = 0;
    };
    std::vector<Row> rows;
    std::vector<long> column_totals(names.size());
    long grand = 0;
    for (std::string word; in >> word && word != "TOTAL";) {
        Row row{word, {}, 0};
        for (std::size_t j = 0; j < names.size(); ++j) {
            long count = 0;
            in >> count;
            row.counts.push_back(count);
            row.total += count;
            column_totals[j] += count;
            grand += count;
        }
        in >> word; // the row total written in the file
        rows.push_back(row);
    }
    std::size_t longest = 0;
    for (const Row& row : rows)
        longest = std::max(longest, row.name.size());
    char cell[64];
    std::string report(longest + 3, ' ');
    for (const auto& name : names) {
        // places + 6 is the two blanks plus the places + 4 digits of each figure below, so names
        // and figures end at the same column.
        std::snprintf(cell, sizeof cell, "%*s", places + 6, name.c_str());
        report += cell;
    }
    report += "  TOTAL RESPONSES";
    for (const Row& row : rows) {
        std::snprintf(cell, sizeof cell, "\n%-*s", static_cast<int>(longest + 3), row.name.c_str());
        report += cell;
        for (const long count : row.counts) {
            // Divided in long double and then narrowed, so that the quotient is rounded in two
            // steps where long double is the wider type.
            const double share = static_cast<double>(static_cast<long double>(count) * 100.0L /
                                                     static_cast<long double>(row.total));
            if (count == 0)
                std::snprintf(cell, sizeof cell, "  %*d", places + 4, 0);
            else
                std::snprintf(cell, sizeof cell, "  %*.*f", places + 4, places, share);
            report += cell;
        }
        std::snprintf(cell, sizeof cell, "  %6ld", row.total);
        report += cell;
    }
    // longest - 4 blanks, "TOTAL" and two blanks make longest + 3, the width of the name column.
    // Under 4 the subtraction would wrap, so no blanks are added and the figures stand further
    // right than in the rows.
    report += "\n\n" + std::string(longest > 4 ? longest - 4 : 0, ' ') + "TOTAL  ";
    for (const long total : column_totals) {
        std::snprintf(cell, sizeof cell, "  %*ld", places + 4, total);
        report += cell;
    }
    std::snprintf(cell, sizeof cell, "  %6ld", grand);
    return report + cell;
}

} // namespace test
