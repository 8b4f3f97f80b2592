// The built program, run as a user runs it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dos_text_input.h"
#include "messages.h"
#include "support.h"

namespace {

const std::string& notice = test::continue_notice;

TEST(Binary, ABadCommandLineEndsWithStatus255) {
    test::ScratchDir dir;
    const auto none = test::run_binary(dir.path(), {});
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.err, test::no_arguments + test::usage_text);
    EXPECT_EQ(none.out, "");
    const auto range = test::run_binary(dir.path(), {"-p", "4294967297", "x"});
    EXPECT_EQ(range.status, 255);
    EXPECT_EQ(range.err, "\nSilly number of output digits specified.\nUse a number between 0 "
                         "and 8." +
                             test::usage_text);
    EXPECT_EQ(test::snapshot(dir.path()).size(), 0u);
}

TEST(Binary, ConvertsAndReportsLikeTheInProcessRun) {
    test::ScratchDir dir;
    test::write_file(dir / "a.mtx", test::dos(test::example_matrix));
    test::write_file(dir / "b.mtx", "YES NO TOTAL\nMALE 30 10 40\nTOTAL 30 10 41\n");
    const auto result = test::run_binary(dir.path(), {"-p", "1", "a.mtx", "b.mtx", "a.mtx"});
    EXPECT_EQ(result.err, test::working("a.mtx") + test::working("b.mtx") +
                              test::totals_differ("b.mtx") + notice + test::working("a.mtx") +
                              "\n");
    EXPECT_EQ(result.out, test::replacing("a.pct"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{
                  {"a.mtx", test::dos(test::example_matrix)},
                  {"b.mtx", "YES NO TOTAL\nMALE 30 10 40\nTOTAL 30 10 41\n"},
                  {"a.pct", test::example_report}}));
}

TEST(Binary, CopiesALongTrailingTextAsDosTextWhateverItsLineEnds) {
    // Notes with CR LF line ends over several blocks of the file, with a line
    // end cut by the edge of a block, a bare LF at the start of a block, a bare
    // CR, a CR CR LF and a Ctrl-Z, after which nothing counts.
    constexpr std::size_t block = rowshare::DosTextInput::default_block_size;
    const std::string head = "YES NO TOTAL\r\nMALE 30 10 40\r\nTOTAL 30 10 40";
    std::string file = head;
    while (file.size() < 5 * block)
        file += "\r\nNotes kept with the matrix, line after line of them.";
    const auto put = [&file](std::size_t at, const std::string& bytes) {
        file.replace(at, bytes.size(), bytes);
    };
    put(block - 1, "\r\n");
    put(2 * block, "\n");
    put(2 * block + 1000, "\r");
    put(3 * block + 500, "\r\r\n");
    const std::size_t ctrl_z = 4 * block + 9;
    put(ctrl_z, "\x1a");
    std::string trailing = file.substr(head.size(), ctrl_z - head.size());
    std::erase(trailing, '\r');

    // The report's head is that of the matrix without notes, converted too.
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", file);
    test::write_file(dir / "short.mtx", head);
    const auto result = test::run_binary(dir.path(), {"short.mtx", "m.mtx"});
    EXPECT_EQ(result.err, "\nWorking on file: short.mtx\nWorking on file: m.mtx\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    const auto files = test::snapshot(dir.path());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files.at("short.mtx"), head);
    EXPECT_EQ(test::first_difference(files.at("m.mtx"), file), std::string::npos);
    const std::string& short_report = files.at("short.pct");
    ASSERT_TRUE(short_report.ends_with("\r\n\r\n"));
    const std::string report =
        short_report.substr(0, short_report.size() - 4) + test::dos(trailing) + "\r\n\r\n";
    EXPECT_EQ(test::first_difference(files.at("m.pct"), report), std::string::npos);
}

TEST(Binary, ManyFailingFilesLeakNoDescriptor) {
    test::ScratchDir dir;
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"YES YES TOTAL\n", test::duplicate_name("YES", 2) + test::loading_failed("")},
        {"C1 C2 C3 C4 C5 C6 C7 C8 C9 C10 C11 C12 C13 C14 C15 C16 C17 C18 C19 C20 C21 C22 C23 C24 "
         "C25 C26 C27 C28 C29 C30 C31 C32\n",
         test::too_many_responses("")},
        {"A TOTAL\nR 1\n", test::short_of_values("")},
        {"A TOTAL\nR 1 1\nTOTAL 1 2\n", test::totals_differ("")},
    };
    std::vector<std::string> args;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        const auto& [bytes, message] = kinds[i % kinds.size()];
        const std::string name = "f" + std::to_string(i) + ".mtx";
        test::write_file(dir / name, bytes);
        args.push_back(name);
        expected += "\nWorking on file: " + name + message + name + notice;
    }
    test::write_file(dir / "last.mtx", "A TOTAL\nR 1 1\nTOTAL 1 1\n");
    args.push_back("last.mtx");
    expected += "\nWorking on file: last.mtx\n";
    // Descriptor limits are a Unix notion (and Wine itself needs descriptors).
    const auto result =
        test::run_binary(dir.path(), args, test::running_windows_programs() ? "" : "ulimit -n 64;");
    EXPECT_EQ(result.err, expected);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "last.pct"));
}

} // namespace
