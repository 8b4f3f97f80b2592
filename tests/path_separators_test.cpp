// Where the directory part of a path ends, on either system: on Windows after
// the last slash, backslash or drive colon; on POSIX systems after the last
// slash only.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "path_separators.h"

namespace {

// `windows` picks the separator set, and `directory` and `entry` are the two parts expected of
// `path`.
struct Case {
    const char* name;
    bool windows;
    std::string path;
    std::string directory;
    std::string entry;
};

// GoogleTest finds this by the argument's namespace and prints the name in place of the bytes of
// the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PathParts : public testing::TestWithParam<Case> {};

TEST_P(PathParts, SplitAtTheLastSeparator) {
    const Case& c = GetParam();
    // The set is passed in, so both systems' rules are tested wherever the test runs.
    const std::string_view separators =
        c.windows ? rowshare::windows_separators : rowshare::posix_separators;
    EXPECT_EQ(rowshare::directory_part(c.path, separators), c.directory);
    EXPECT_EQ(rowshare::entry_name(c.path, separators), c.entry);
}

// The directory keeps its last separator, so directory and entry joined give the path again,
// except where nothing follows the separator and the entry is ".". "C:m.mtx" stands for both
// systems: split after the colon on Windows, left whole on POSIX.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathParts,
    testing::Values(Case{"WindowsDriveRelative", true, "C:m.mtx", "C:", "m.mtx"},
                    Case{"WindowsDriveRoot", true, "C:\\m.mtx", "C:\\", "m.mtx"},
                    Case{"WindowsShare", true, "\\\\host\\share\\m.mtx", "\\\\host\\share\\",
                         "m.mtx"},
                    Case{"WindowsBothSlashes", true, "a/b\\c.mtx", "a/b\\", "c.mtx"},
                    Case{"WindowsDirectoryOnly", true, "run.1\\", "run.1\\", "."},
                    Case{"WindowsBareName", true, "m.mtx", "", "m.mtx"},
                    Case{"PosixBackslashIsAByte", false, "a\\b.mtx", "", "a\\b.mtx"},
                    Case{"PosixColonIsAByte", false, "C:m.mtx", "", "C:m.mtx"},
                    Case{"PosixAbsolute", false, "/x/y.mtx", "/x/", "y.mtx"},
                    Case{"PosixDirectoryOnly", false, "x/", "x/", "."}),
    test::NamedByField());

} // namespace
