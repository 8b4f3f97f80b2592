// The check that the quick ways of writing a report's number (the report's
// cell at places known when compiled, write_fixed_field, the CSV field)
// write what the exact path alone writes: shared by the tests and the sweep of
// bench/.
#pragma once

#include <cstdint>
#include <string>

#include "fixed_cells.h"
#include "fixed_point.h"
#include "fixed_text.h"
#include "percentage_report.h"

namespace rowshare {

// A report cell at `places` as the exact path writes it.
inline std::string exact_cell(double value, int places) {
    std::string text(max_fixed_field(places + 4, 2), '#');
    const char* const end = write_fixed_field_exactly(text.data(), value, places, places + 4, 2);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// The same as write_fixed_field writes it.
inline std::string fixed_field(double value, int places) {
    std::string text(max_fixed_field(places + 4, 2), '#');
    const char* const end = write_fixed_field(text.data(), value, places, places + 4, 2);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// The same as the report's row loop writes it at `places` (0 to 3) where
// the value is the usual one; as the exact path does elsewhere.
template <int places> std::string report_cell(double value) {
    std::uint64_t scaled = 0;
    if (!fixed_cells::quickly_scaled<places>(value, scaled))
        return exact_cell(value, places);
    std::string text(max_fixed_field(places + 4, 2), '#');
    const char* const end = fixed_cells::write_report_cell<places>(text.data(), scaled);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}
inline std::string report_cell(double value, int places) {
    switch (places) {
    case 0:
        return report_cell<0>(value);
    case 1:
        return report_cell<1>(value);
    case 2:
        return report_cell<2>(value);
    case 3:
        return report_cell<3>(value);
    default:
        return fixed_field(value, places);
    }
}

// The exact path's CSV field: the number alone.
inline std::string exact_number(double value, int places) {
    std::string text(max_fixed_field(0, 0), '#');
    const char* const end = write_fixed_field_exactly(text.data(), value, places, 0, 0);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

// The CSV field as write_fixed_number_cell writes it at `places` (0 to 3),
// or write_fixed_number at any other.
inline std::string csv_number(double value, int places) {
    std::string text(max_fixed_field(0, 0), '#');
    char* const at = text.data();
    char* const end = places == 0   ? write_fixed_number_cell<0>(at, value)
                      : places == 1 ? write_fixed_number_cell<1>(at, value)
                      : places == 2 ? write_fixed_number_cell<2>(at, value)
                      : places == 3 ? write_fixed_number_cell<3>(at, value)
                                    : write_fixed_number(at, value, places);
    text.resize(static_cast<std::size_t>(end - at));
    return text;
}

// Where the quick ways differ from the exact path for the share of count `c`
// in total `t` at `places`: "" where they agree.
inline std::string quick_cell_fault(std::int64_t c, std::int64_t t, int places) {
    const double value = percentage(c, t);
    const std::string exact = exact_cell(value, places);
    const std::string quick = report_cell(value, places);
    const std::string number = exact_number(value, places);
    if (fixed_field(value, places) == exact && quick == exact &&
        test::fixed_number(value, places) == number && csv_number(value, places) == number)
        return "";
    return std::to_string(c) + " of " + std::to_string(t) + " at " + std::to_string(places) +
           ": \"" + quick + "\", exactly \"" + exact + "\"";
}

} // namespace rowshare
