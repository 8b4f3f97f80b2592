// The percentage file on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "directory.h"
#include "load_nmz.h"
#include "matrix_body.h"
#include "messages.h"
#include "percentage_file.h"
#include "support.h"
#include "totals_check.h"

namespace fs = std::filesystem;

namespace {

const std::string small = "A TOTAL\nR 2 2\nTOTAL 2 2";

// The percentage file goes where the matrix file was read from, whatever its
// directory is called by then.
TEST(PercentageFile, GoesToTheHeldDirectoryThoughItWasRenamedMeanwhile) {
    test::ScratchDir dir;
    fs::create_directory(dir / "work");
    test::write_file(dir / "work/m.mtx", small);
    rowshare::Directory held;
    ASSERT_TRUE(held.open_holding((dir / "work/m.mtx").string()));
    fs::rename(dir / "work", dir / "moved");
    fs::create_directory(dir / "work");
    // The example read as the tool reads it, up to its grand total.
    test::TextInput input(test::example_matrix);
    auto table = std::make_unique<rowshare::MatrixTable>();
    std::ostringstream err;
    ASSERT_EQ(rowshare::load_names(table->line_buffer, *input, table->column_names,
                                   &table->column_count, "matrix column", 1, err),
              0);
    --table->column_count;
    ASSERT_TRUE(rowshare::load_matrix_body(*input, *table, "m.mtx", err));
    ASSERT_TRUE(rowshare::check_totals(*table, "m.mtx", err));
    auto output = std::make_unique<rowshare::DosTextOutput>();
    std::ostringstream out;
    rowshare::ReplacementFile file(held, "m.pct");
    const auto outcome = rowshare::write_percentage_file(
        file, (dir / "work/m.pct").string(), "work/m.mtx", *table, 1, *input, *output, err, out);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"moved", "<dir>"},
                                                  {"moved/m.mtx", small},
                                                  {"moved/m.pct", test::example_report},
                                                  {"work", "<dir>"}}));
}

} // namespace
