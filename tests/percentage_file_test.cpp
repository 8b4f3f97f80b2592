// The percentage file on disk.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#endif
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "directory.h"
#include "matrix_reader.h"
#include "messages.h"
#include "percentage_file.h"
#include "support.h"
#include "totals_check.h"

namespace fs = std::filesystem;

namespace {

// It differs from the example read further down, so the snapshot shows that the matrix file on
// disk was left as it was.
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
    auto places = std::make_unique<rowshare::MatrixPlaces>();
    rowshare::MatrixReader reader(*table, *places);
    rowshare::Refusal refusal;
    refusal.start("work/m.mtx");
    const rowshare::MatrixReading read = reader.read(*input, "work/m.mtx", false, refusal);
    ASSERT_NE(read.matrix, nullptr);
    auto totals = std::make_unique<rowshare::ComputedTotals>();
    ASSERT_TRUE(rowshare::check_totals(*read.matrix, "work/m.mtx", *totals, refusal));
    auto output = std::make_unique<rowshare::DosTextOutput>();
    std::ostringstream err;
    std::ostringstream out;
    rowshare::ReplacementFile file(held, "m.pct");
    const rowshare::ReportParts report{*table, *totals, 1, *input, *output};
    const auto outcome = rowshare::write_percentage_file(file, (dir / "work/m.pct").string(),
                                                         "work/m.mtx", report, refusal, {err, out});
    refusal.write(err);
    EXPECT_TRUE(outcome.ok());
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"moved", "<dir>"},
                                                  {"moved/m.mtx", small},
                                                  {"moved/m.pct", test::example_report},
                                                  {"work", "<dir>"}}));
}

#ifndef _WIN32
// The current directory is held as the process holds it, with no descriptor
// of its own, wherever the directory part names nothing else; the root and
// the parent are held by descriptors.
TEST(PercentageFile, TheCurrentDirectoryIsHeldWithoutADescriptor) {
    const std::map<std::string, bool> current = {
        {"m.mtx", true},     {"./m.mtx", true},     {"././m.mtx", true},
        {".//m.mtx", true},  {"/m.mtx", false},     {"//m.mtx", false},
        {"../m.mtx", false}, {"./../m.mtx", false}, {"/./m.mtx", false}};
    for (const auto& [path, held_as_current] : current) {
        SCOPED_TRACE(path);
        rowshare::Directory held;
        ASSERT_TRUE(held.open_holding(path));
        EXPECT_EQ(held.handle() == AT_FDCWD, held_as_current);
        EXPECT_GE(held.handle() == AT_FDCWD ? 0 : held.handle(), 0);
    }
}
#endif

} // namespace
