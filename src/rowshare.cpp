#include "rowshare.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "command_line.h"
#include "console.h"
#include "file_stages.h"
#include "message.h"
#include "outcome.h"
#include "process_start.h"

namespace rowshare {

void print_info(std::ostream& err) {
    const std::string range = std::to_string(min_places) + "-" + std::to_string(max_places);
    write_message(err,
                  {"\nrowshare - Version ", version, "\n\tusage: rowshare [option] matrix_file[s]",
                   "\n\tConvert a nonsquare matrix output from vexlo or quorra into percentages.",
                   "\n\toption: -p n (n significant digits [", range, "] in output, default of 1)",
                   "\n\tResults output to matrix_file.pct, while indications about the",
                   "\n\t\tprogress of the analysis are output to stderr.\n\n"});
}

void print_will_try(std::ostream& err) {
    write_message(err, {"\nWill try to analyze any further matrix files"});
}

namespace {

// Memory held back for the moment memory runs out: given back then, so that
// the exception that reports it can still be made.
class MemoryReserve {
  public:
    MemoryReserve() : previous_handler_(std::set_new_handler(&give_back_and_fail)) {
        reserve_ = std::malloc(reserve_size);
    }
    ~MemoryReserve() {
        std::set_new_handler(previous_handler_);
        std::free(std::exchange(reserve_, nullptr));
    }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    bool held() const { return reserve_ != nullptr; }

  private:
    // Small enough to stay with the allocator when it is given back.
    static constexpr std::size_t reserve_size = 64 * 1024;
    static void give_back_and_fail() {
        std::free(std::exchange(reserve_, nullptr));
        throw std::bad_alloc();
    }
    static inline void* reserve_ = nullptr;
    std::new_handler previous_handler_;
};

// How many of the `named` matrix files were converted (or passed the check),
// and which failed, as given: the first ten, and how many more.
void write_summary(std::ostream& err, int named, const std::vector<const char*>& failed,
                   bool check) {
    const std::size_t shown = std::min<std::size_t>(failed.size(), 10);
    std::string names;
    for (std::size_t i = 0; i < shown; ++i) {
        names += i == 0 ? "; failed: " : ", ";
        names += shown_word(err, failed[i]).text();
    }
    const std::size_t more = failed.size() - shown;
    write_message(err, {"\n", std::to_string(named - static_cast<int>(failed.size())), " of ",
                        std::to_string(named), " matrix files ",
                        check ? "passed the check" : "converted", names, more > 0 ? " and " : "",
                        more > 0 ? std::to_string(more) : "", more > 0 ? " more" : ""});
}

int convert_files(const Options& options, int argc, const char* const* argv, std::ostream& err,
                  std::ostream& out, std::size_t input_block_size) {
    // On the stack (some 54 KB; its buffers are reserved apart), so that
    // nothing is taken with `new` before the first file is open.
    FileConversion conversion(options, input_block_size, Streams{err, out});
    Refusal& refusal = conversion.refusal();
    // At a terminal, names and words from outside are shown escaped.
    const bool err_at_terminal = is_terminal(err);
    escape_words(err, err_at_terminal);
    escape_words(refusal.messages(), err_at_terminal);
    escape_words(out, is_terminal(out));
    // An output directory that cannot be used ends the run before any file.
    if (const Outcome ready = conversion.prepare(); ready.ends_run()) {
        write_message(err, {"\n"});
        return ready.end_status();
    }
    bool any_mendable = false;
    std::vector<int> failed_positions;
    for (int position = options.first_file; position < argc; ++position) {
        const Outcome file = conversion.convert(argv[position], position);
        if (file.ends_run()) {
            conversion.finish_commits();
            return file.end_status();
        }
        if (!file.ok()) {
            refusal.write(err);
            print_will_try(err);
            failed_positions.push_back(position);
            any_mendable = any_mendable || refusal.mendable();
        }
    }
    // A commit in flight that fails is told in its place among the files.
    conversion.finish_commits();
    const std::vector<int>& failed_commits = conversion.failed_commits();
    failed_positions.insert(failed_positions.end(), failed_commits.begin(), failed_commits.end());
    std::sort(failed_positions.begin(), failed_positions.end());
    std::vector<const char*> failed;
    for (const int position : failed_positions)
        failed.push_back(argv[position]);
    const int named = argc - options.first_file;
    if (err_at_terminal && named >= 2)
        write_summary(err, named, failed, options.check);
    // Someone reading the messages at a terminal learns where more is said.
    if (any_mendable && !options.explain && err_at_terminal)
        write_message(
            err,
            {"\nrowshare --check --explain FILE... says where each file is wrong and what would "
             "mend it"});
    write_message(err, {"\n"});
    return failed.empty() ? exit_status::converted : exit_status::some_failed;
}

} // namespace

int run(int argc, const char* const* argv, std::ostream& err, std::ostream& out,
        std::size_t input_block_size) {
    if (argc <= 1)
        return refuse_command_line(err, "\nERROR: Insufficient number of arguments").end_status();
    Options options;
    if (const Outcome scan = scan_options(argc, argv, options, err, out); scan.ends_run())
        return scan.end_status();
    const MemoryReserve reserve;
    int status = exit_status::converted;
    bool memory_ran_out = !reserve.held();
    try {
        if (!memory_ran_out)
            status = convert_files(options, argc, argv, err, out, input_block_size);
    } catch (const std::bad_alloc&) {
        memory_ran_out = true; // whatever this file had made is gone again by now
    }
    if (memory_ran_out) {
        write_message(err, {"\nERROR: Not enough memory"});
        return exit_status::out_of_memory;
    }
    // A message that could not be written (a closed or full stream, a broken
    // pipe) is a failure of the run, though every file was handled.
    if (status == exit_status::converted && (!err || !out))
        return exit_status::some_failed;
    return status;
}

int run_program(int argc, const char* const* argv, std::size_t input_block_size) {
    try {
        prepare_process();
        const CommandLine arguments(argc, argv);
        return run(arguments.count(), arguments.vector(), std::cerr, std::cout, input_block_size);
    } catch (const std::bad_alloc&) {
        // Only the Windows command line, read before the run, takes memory here.
        write_message(std::cerr, {"\nERROR: Not enough memory"});
        return exit_status::out_of_memory;
    } catch (const std::exception& error) {
        std::cerr << "\nERROR: internal error: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "\nERROR: internal error\n";
    }
    // Nothing the tool expects ends here: a fault of the tool's own.
    return exit_status::internal_error;
}

} // namespace rowshare
