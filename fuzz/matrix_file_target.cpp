// Arbitrary bytes as a matrix file, through every stage up to the written
// percentage file. The first byte chooses the decimal places and whether an
// earlier percentage file is already there; the rest is the matrix file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "messages.h"
#include "outcome_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const fuzz::InPrivateDirectory in_private_directory;
    const int places = data[0] % 9;
    const bool earlier = (data[0] / 9) % 2 == 1;
    const bool explain = (data[0] / 18) % 2 == 1;
    const std::string matrix(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz::write_file("m.mtx", matrix);
    if (earlier)
        fuzz::write_file("m.pct", test::earlier_report);

    std::vector<std::string> args = {"-p", std::to_string(places), "m.mtx"};
    if (explain)
        args.insert(args.begin(), "--explain");
    fuzz::Run run = fuzz::run_tool(args);

    // Under --explain, every line and column given points at what its line
    // speaks of.
    const std::string details = check::take_details(run.err, "m.mtx");
    if (!explain && !details.empty())
        fuzz::fail("detail lines without --explain", details);
    if (const std::string fault = check::fault_in_details(details, matrix, "m.mtx"); !fault.empty())
        fuzz::fail(fault, details);
    if (const std::string fault = check::fault_in_single_file_run(run.err, run.status, "m.mtx");
        !fault.empty())
        fuzz::fail(fault, run.err);
    const std::vector<std::string> expected_entries = {"m.mtx", "m.pct"};
    if (run.status == 0) {
        if (fuzz::directory_entries() != expected_entries)
            fuzz::fail("a conversion left other files than the matrix and percentage files");
        if (const std::string fault = check::fault_in_report(fuzz::read_file("m.pct"));
            !fault.empty())
            fuzz::fail("malformed percentage file: " + fault);
        if (run.out != (earlier ? test::replacing("m.pct") : ""))
            fuzz::fail("wrong standard output", run.out);
    } else {
        const std::vector<std::string> untouched =
            earlier ? expected_entries : std::vector<std::string>{"m.mtx"};
        if (fuzz::directory_entries() != untouched)
            fuzz::fail("a refused file changed the directory");
        if (earlier && fuzz::read_file("m.pct") != test::earlier_report)
            fuzz::fail("a refused file changed the earlier percentage file");
        if (!run.out.empty())
            fuzz::fail("a refused file wrote to standard output", run.out);
    }
    return 0;
}
