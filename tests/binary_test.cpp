// The built program, run as a user runs it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dos_text_input.h"
#include "messages.h"
#include "support.h"

namespace {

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
    // Both reports as the layout has them: the heading, the row, an empty
    // line and the TOTAL line, then the trailing text and two line ends.
    const std::string report_head = "           YES     NO  TOTAL RESPONSES\r\n"
                                    "MALE      75.0   25.0      40\r\n"
                                    "\r\n"
                                    "TOTAL       30     10      40";
    EXPECT_EQ(files.at("short.pct"), report_head + "\r\n\r\n");
    const std::string report = report_head + test::dos(trailing) + "\r\n\r\n";
    EXPECT_EQ(test::first_difference(files.at("m.pct"), report), std::string::npos);
}

} // namespace
