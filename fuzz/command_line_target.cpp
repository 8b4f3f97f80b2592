// Arbitrary argument lists: the bytes, split at NUL bytes, are the arguments
// (a "/" becomes "_" so that every name, and every output directory, stays
// inside the scratch directory, which holds a good, a bad and an earlier
// percentage file).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "exit_status.h"
#include "fuzz_support.h"
#include "messages.h"
#include "outcome_check.h"

namespace {

const std::string& good = test::example_matrix;
// Row R adds up, but the last line gives a grand total of 4 where the counts make 3, so this file
// must be refused.
const std::string bad = "A B TOTAL\nR 1 2 3\nTOTAL 1 2 4\n";
const std::string& earlier_report = test::earlier_report;

// The list starts with one empty argument, so there is always a last one to append to, and empty
// input gives a single empty argument. The bytes "a", NUL, "b/c" give "a" and "b_c". Reading stops
// once a seventeenth argument is begun, which stays empty.
std::vector<std::string> arguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size && args.size() <= 16; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0')
            args.emplace_back();
        else
            args.back() += c == '/' ? '_' : c;
    }
    return args;
}

bool only_warnings(std::string out) {
    // The warning for some NAME.pct or NAME.csv: what stands before and
    // after NAME.
    const std::string sample = test::replacing(".pct");
    const std::string head = sample.substr(0, sample.find(".pct"));
    const std::string tail = sample.substr(head.size());
    std::string csv_tail = tail;
    csv_tail.replace(0, 4, ".csv");
    while (!out.empty()) {
        if (!out.starts_with(head))
            return false;
        const std::size_t end = std::min(out.find(tail), out.find(csv_tail));
        if (end == std::string::npos)
            return false;
        out.erase(0, end + tail.size());
    }
    return true;
}

// The run ended before any file: the output directory cannot be used. Its
// name, as given, may hold any byte, a line feed among them.
bool unusable_output_directory(const std::string& err) {
    const std::string head = "\nERROR: Cannot use output directory: ";
    return err.starts_with(head) && err.ends_with(")\n") &&
           err.find(" (", head.size()) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::InPrivateDirectory in_private_directory;
    fuzz::write_file("good.mtx", good);
    fuzz::write_file("bad.mtx", bad);
    fuzz::write_file("bad.pct", earlier_report);
    fuzz::write_file("self.pct", good);

    const fuzz::Run run = fuzz::run_tool(arguments(data, size));

    if (run.status == rowshare::exit_status::bad_command_line) {
        if ((!run.err.ends_with(test::usage_text) && !unusable_output_directory(run.err)) ||
            !run.out.empty())
            fuzz::fail("a refused command line without usage text or its reason", run.err);
        if (fuzz::directory_entries() !=
            std::vector<std::string>{"bad.mtx", "bad.pct", "good.mtx", "self.pct"})
            fuzz::fail("a refused command line touched files");
    } else if (run.out == test::help_text || run.out == test::version_text) {
        // --help or --version: nothing else is written and no file touched.
        if (run.status != 0 || !run.err.empty())
            fuzz::fail("--help or --version with more than its text", run.err);
        if (fuzz::directory_entries() !=
            std::vector<std::string>{"bad.mtx", "bad.pct", "good.mtx", "self.pct"})
            fuzz::fail("--help or --version touched files");
    } else if (run.status == rowshare::exit_status::converted ||
               run.status == rowshare::exit_status::some_failed) {
        if (!run.err.ends_with("\n") || !only_warnings(run.out))
            fuzz::fail("malformed messages", run.err + "\n--- out:\n" + run.out);
    } else {
        fuzz::fail("exit status " + std::to_string(run.status));
    }
    if (fuzz::read_file("bad.pct") != earlier_report || fuzz::read_file("self.pct") != good)
        fuzz::fail("an earlier percentage file was lost");
    for (const auto& name : fuzz::directory_entries())
        if (name.starts_with(".rowshare-"))
            fuzz::fail("a temporary file was left: " + name);
    return 0;
}
