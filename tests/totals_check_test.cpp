// The totals check.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

bool totals_agree(rowshare::MatrixTable& table, std::string* err = nullptr) {
    std::ostringstream stream;
    const bool agree = rowshare::check_totals(table, "m.mtx", stream);
    if (err)
        *err = stream.str();
    return agree;
}

TEST(TotalsCheck, PassesAgreeingTotalsAndRecomputesThem) {
    auto table = agreeing_table();
    std::string err;
    EXPECT_TRUE(totals_agree(*table, &err));
    EXPECT_EQ(err, "");
    EXPECT_EQ(table->computed_row_totals[2], 2);
    EXPECT_EQ(table->computed_column_totals[0], 25);
    EXPECT_EQ(table->computed_grand_total, 62);
    // Nothing of an earlier check stays in the recomputed totals.
    EXPECT_TRUE(totals_agree(*table));
    EXPECT_EQ(table->computed_grand_total, 62);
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
        std::string err;
        EXPECT_FALSE(totals_agree(*table, &err)) << "fault " << i;
        EXPECT_EQ(err, test::totals_differ("m.mtx"));
    }
}

TEST(TotalsCheck, SumsDoNotWrapAt32Bits) {
    // 2^31 - 1 twice sums to 2^32 - 2, which 32-bit arithmetic would wrap to -2.
    auto table = std::make_unique<rowshare::MatrixTable>();
    table->row_count = 1;
    table->column_count = 2;
    table->counts[0][0] = 2147483647;
    table->counts[0][1] = 2147483647;
    table->row_totals[0] = -2;
    table->column_totals[0] = 2147483647;
    table->column_totals[1] = 2147483647;
    table->grand_total = -2;
    EXPECT_FALSE(totals_agree(*table));

    // Differences whose 32-bit sum would wrap to 0: 2^31 in two rows.
    table->row_count = 2;
    table->column_count = 1;
    table->counts[0][0] = 1073741824;
    table->counts[1][0] = 1073741824;
    table->row_totals[0] = -1073741824;
    table->row_totals[1] = -1073741824;
    table->column_totals[0] = -2147483647 - 1;
    table->grand_total = -2147483647 - 1;
    EXPECT_FALSE(totals_agree(*table));

    // Counts of both signs may reach the limits as long as the sums fit.
    table->row_count = 1;
    table->column_count = 2;
    table->counts[0][0] = 2147483647;
    table->counts[0][1] = -2147483647 - 1;
    table->row_totals[0] = -1;
    table->column_totals[0] = 2147483647;
    table->column_totals[1] = -2147483647 - 1;
    table->grand_total = -1;
    EXPECT_TRUE(totals_agree(*table));
}

} // namespace
