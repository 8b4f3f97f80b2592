// Where the directory part of a path ends, on either system: on Windows after
// the last slash, backslash or drive colon; on POSIX systems after the last
// slash only.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "case_names.h"
#include "path_separators.h"
#include "whole_path.h"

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

namespace {

// The name Windows takes: trailing dots and blanks of the last name dropped,
// so that survey.mtx. and survey.mtx... both read survey.mtx and write
// survey.pct; a name of dots alone stays.
TEST(PathParts, WindowsDropsTheTrailingDotsAndBlanksOfTheLastName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"survey.mtx.", "survey.mtx"},
        {"survey.mtx...", "survey.mtx"},
        {"DATA ", "DATA"},
        {"DATA..  .", "DATA"},
        {"run.1\\data.", "run.1\\data"},
        {"dir. \\m.mtx", "dir. \\m.mtx"},
        {"..", ".."},
        {"sub\\..", "sub\\.."},
        {"C:", "C:"},
        {"", ""}};
    for (const auto& [given, taken] : cases) {
        EXPECT_EQ(rowshare::as_the_system_takes(given, true, rowshare::windows_separators), taken)
            << "'" << given << "'";
        EXPECT_EQ(rowshare::as_the_system_takes(given, false, rowshare::posix_separators), given);
    }
}

// A full path made whole: never a second prefix, and a share's path in the
// form the system reads a share by.
TEST(PathParts, AWholePathHasOnePrefixAndAShareTheUncOne) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"C:\\data\\", L"\\\\?\\C:\\data\\"},
        {L"\\\\?\\C:\\data\\", L"\\\\?\\C:\\data\\"},
        {L"\\\\?\\UNC\\host\\share\\", L"\\\\?\\UNC\\host\\share\\"},
        {L"\\\\host\\share\\dir\\", L"\\\\?\\UNC\\host\\share\\dir\\"},
        {L"\\\\.\\C:\\data\\", L"\\\\.\\C:\\data\\"}};
    for (const auto& [full, whole] : cases)
        EXPECT_TRUE(rowshare::whole_path(full) == whole);
}

} // namespace
