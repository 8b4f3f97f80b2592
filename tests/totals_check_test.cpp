// The totals check: the totals recomputed from the counts, compared with
// those written, and the refusal when any differs.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "totals_check.h"

namespace {

// A table of 3 rows by 2 columns whose written totals agree with its counts.
std::unique_ptr<rowshare::MatrixTable> agreeing_table() {
    auto table = std::make_unique<rowshare::MatrixTable>();
    table->row_count = 3;
    table->column_count = 2;
    const std::int32_t counts[3][2] = {{30, 10}, {0, 20}, {-5, 7}};
    for (int i = 0; i < 3; ++i) {
        table->counts[i][0] = counts[i][0];
        table->counts[i][1] = counts[i][1];
        table->row_totals[i] = counts[i][0] + counts[i][1];
    }
    table->column_totals[0] = 25;
    table->column_totals[1] = 37;
    table->grand_total = 62;
    return table;
}

// The check of `table`, and what its refusal writes (with detail lines where
// `places` are given).
struct Checked {
    bool agree;
    std::string written;
};

Checked check(const rowshare::MatrixTable& table, rowshare::ComputedTotals& totals,
              const rowshare::MatrixPlaces* places = nullptr) {
    rowshare::Refusal refusal;
    refusal.start("m.mtx");
    const rowshare::Matrix matrix{table, places};
    const bool agree = rowshare::check_totals(matrix, "m.mtx", totals, refusal);
    std::ostringstream err;
    refusal.write(err);
    return {agree, err.str()};
}

TEST(TotalsCheck, PassesAgreeingTotalsAndRecomputesThem) {
    const auto table = agreeing_table();
    auto totals = std::make_unique<rowshare::ComputedTotals>();
    const Checked checked = check(*table, *totals);
    EXPECT_TRUE(checked.agree);
    EXPECT_EQ(checked.written, "");
    EXPECT_EQ(totals->computed_row_totals[2], 2);
    EXPECT_EQ(totals->computed_column_totals[0], 25);
    EXPECT_EQ(totals->computed_grand_total, 62);
    // Nothing of an earlier check stays in the recomputed totals.
    EXPECT_TRUE(check(*table, *totals).agree);
    EXPECT_EQ(totals->computed_grand_total, 62);
}

TEST(TotalsCheck, RefusesAnyWrongTotalWithOneMessage) {
    const std::vector<void (*)(rowshare::MatrixTable&)> faults = {
        [](rowshare::MatrixTable& t) { t.row_totals[1] += 1; },
        [](rowshare::MatrixTable& t) { t.column_totals[1] -= 1; },
        [](rowshare::MatrixTable& t) { t.grand_total = 0; },
        [](rowshare::MatrixTable& t) { t.row_totals[0] += 1, t.row_totals[1] -= 1; },
        [](rowshare::MatrixTable& t) { t.counts[2][0] += 1; },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        auto table = agreeing_table();
        faults[i](*table);
        auto totals = std::make_unique<rowshare::ComputedTotals>();
        const Checked checked = check(*table, *totals);
        EXPECT_FALSE(checked.agree) << "fault " << i;
        EXPECT_EQ(checked.written, test::totals_differ("m.mtx")) << "fault " << i;
    }
}

// While explaining, each total that differs gets its line where it stands:
// the rows, then the columns, then the grand total.
TEST(TotalsCheck, SaysWhereEachWrongTotalStands) {
    auto table = agreeing_table();
    table->row_names[1] = {'F', 'E', 'M', 'A', 'L', 'E'};
    table->row_totals[1] = 21;
    table->column_totals[0] = 26;
    auto places = std::make_unique<rowshare::MatrixPlaces>();
    places->column_names[0] = "YES";
    // Lines 3 and 5 begin at offsets 100 and 200.
    places->marks.lines = {{3, 100}, {5, 200}};
    // The tokens of the body as a reading records them: each row's name and
    // its numbers, those named below where they stand.
    constexpr int total_row = rowshare::BodyStop::total_row;
    for (const int row : {0, 1, 2, total_row}) {
        places->row_starts.push_back(places->tokens.size());
        places->tokens.push_back({rowshare::BodyToken::Kind::row_name, {}, row, -1});
        for (int column = 0; column <= table->column_count; ++column)
            places->tokens.push_back({rowshare::BodyToken::Kind::number, {}, row, column});
    }
    const auto number = [&places](int row_start, int column) -> std::uint64_t& {
        return places
            ->tokens[places->row_starts[static_cast<std::size_t>(row_start)] + 1 +
                     static_cast<std::size_t>(column)]
            .offset;
    };
    number(1, 2) = 110; // row 1's total
    number(3, 0) = 206; // the TOTAL row's first column
    number(3, 2) = 212; // the grand total
    auto totals = std::make_unique<rowshare::ComputedTotals>();
    const Checked checked = check(*table, *totals, places.get());
    EXPECT_FALSE(checked.agree);
    EXPECT_EQ(checked.written,
              test::totals_differ("m.mtx") +
                  "\nm.mtx:3:11: row 'FEMALE': the counts add up to 20, the row total says 21"
                  "\nm.mtx:5:7: column 'YES': the counts add up to 25, the TOTAL row says 26");
}

// Sums of 32-bit counts do not wrap: each case a 1 by 2 or 2 by 1 matrix
// with its written totals.
struct WrapCase {
    const char* name;
    int rows, columns;
    std::int32_t counts[2];
    std::int32_t row_totals[2];
    std::int32_t column_totals[2];
    std::int32_t grand_total;
    bool agree;
};

void PrintTo(const WrapCase& c, std::ostream* os) {
    *os << c.name;
}

class SumsDoNotWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(SumsDoNotWrap, At32Bits) {
    const WrapCase& c = GetParam();
    auto table = std::make_unique<rowshare::MatrixTable>();
    table->row_count = c.rows;
    table->column_count = c.columns;
    for (int k = 0; k < 2; ++k) {
        if (c.rows == 1)
            table->counts[0][k] = c.counts[k];
        else
            table->counts[k][0] = c.counts[k];
    }
    for (int i = 0; i < c.rows; ++i)
        table->row_totals[i] = c.row_totals[i];
    for (int j = 0; j < c.columns; ++j)
        table->column_totals[j] = c.column_totals[j];
    table->grand_total = c.grand_total;
    auto totals = std::make_unique<rowshare::ComputedTotals>();
    const Checked checked = check(*table, *totals);
    EXPECT_EQ(checked.agree, c.agree);
    EXPECT_EQ(checked.written, c.agree ? "" : test::totals_differ("m.mtx"));
}

constexpr std::int32_t most = 2147483647;
constexpr std::int32_t least = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, SumsDoNotWrap,
    testing::Values(
        // 2^31 - 1 twice sums to 2^32 - 2, which 32-bit arithmetic would wrap to -2.
        WrapCase{"SumBeyond32Bits", 1, 2, {most, most}, {-2, 0}, {most, most}, -2, false},
        // Differences whose 32-bit sum would wrap to 0: 2^31 in two rows.
        WrapCase{"DifferencesBeyond32Bits",
                 2,
                 1,
                 {1073741824, 1073741824},
                 {-1073741824, -1073741824},
                 {least, 0},
                 least,
                 false},
        // Counts of both signs may reach the limits as long as the sums fit.
        WrapCase{"CountsAtBothLimits", 1, 2, {most, least}, {-1, 0}, {most, least}, -1, true}),
    test::NamedByField());

} // namespace
