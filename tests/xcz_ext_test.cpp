// The percentage file's name.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "support.h"
#include "xcz_ext.h"

namespace {

struct PathCase {
    std::string matrix_file;
    std::string percentage_file;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PathCase.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << test::visible(c.matrix_file);
}

class PercentagePath : public testing::TestWithParam<PathCase> {};

// Only the last dot after the last separator starts the extension: "A.B.X" loses just ".X", while
// the one dot of "RUN.1\\DATA" belongs to the directory, so nothing is cut and ".pct" is appended.
TEST_P(PercentagePath, CutsTheExtensionAndAppendsPct) {
    EXPECT_EQ(rowshare::percentage_file_path(GetParam().matrix_file), GetParam().percentage_file);
}

// Edge cases: the lone dot of "DATA." is cut as an empty extension, ".MTX" leaves an empty stem,
// and "DATA.pct" gives back its own name, so the result can equal the input.
INSTANTIATE_TEST_SUITE_P(
    Names, PercentagePath,
    testing::Values(PathCase{"DATA.MTX", "DATA.pct"}, PathCase{"DATA", "DATA.pct"},
                    PathCase{"DATA.", "DATA.pct"}, PathCase{"A.B.X", "A.B.pct"},
                    PathCase{".MTX", ".pct"}, PathCase{"RUN.1\\DATA", "RUN.1\\DATA.pct"},
                    PathCase{"RUN.1\\DATA.MTX", "RUN.1\\DATA.pct"},
                    PathCase{"..\\DATA", "..\\DATA.pct"},
                    // a forward slash separates directories too
                    PathCase{"RUN.1/DATA", "RUN.1/DATA.pct"}, PathCase{"../DATA", "../DATA.pct"},
                    PathCase{"./DATA.MTX", "./DATA.pct"}, PathCase{"a.b/c\\d.e", "a.b/c\\d.pct"},
                    PathCase{"a.b\\c/d", "a.b\\c/d.pct"}, PathCase{"DATA.pct", "DATA.pct"},
                    PathCase{"dir/.hidden", "dir/.pct"},
                    PathCase{std::string(300, 'x') + ".mtx", std::string(300, 'x') + ".pct"}),
    test::NamedAfterPrint());

// The rule of the Windows build, where a drive prefix ends at its colon.
class WindowsPercentagePath : public testing::TestWithParam<PathCase> {};

// In "a.b:c" the dot stands before the colon, so nothing is cut; were the colon an ordinary
// character, the result would be "a.pct".
TEST_P(WindowsPercentagePath, CutsTheExtensionAfterADrivePrefix) {
    // Passing the separators explicitly lets these cases run on every platform.
    EXPECT_EQ(rowshare::percentage_file_path(GetParam().matrix_file, rowshare::windows_separators),
              GetParam().percentage_file);
}

INSTANTIATE_TEST_SUITE_P(Names, WindowsPercentagePath,
                         testing::Values(PathCase{"C:DATA.MTX", "C:DATA.pct"},
                                         PathCase{"C:DATA", "C:DATA.pct"},
                                         PathCase{"C:.MTX", "C:.pct"},
                                         PathCase{"a.b:c", "a.b:c.pct"},
                                         PathCase{"D:\\RUN.1\\DATA", "D:\\RUN.1\\DATA.pct"},
                                         PathCase{"RUN.1/DATA", "RUN.1/DATA.pct"}),
                         test::NamedAfterPrint());

} // namespace
