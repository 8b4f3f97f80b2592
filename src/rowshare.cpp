#include "rowshare.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "descriptor.h"
#include "directory.h"
#include "dos_text_input.h"
#include "explanation.h"
#include "failure_reason.h"
#include "matrix_reader.h"
#include "matrix_table.h"
#include "message.h"
#include "outcome.h"
#include "path_separators.h"
#include "percentage_file.h"
#include "process_start.h"
#include "refusal.h"
#include "replacement_file.h"
#include "totals_check.h"
#include "white_space.h"
#include "xcz_ext.h"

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

void print_help(std::ostream& out) {
    write_message(out,
                  {"Usage: rowshare [OPTION]... MATRIX_FILE...\n"
                   "Check the totals of each matrix file written by vexlo or quorra, and write\n"
                   "beside it a percentage file, its name with the extension replaced by .pct,\n"
                   "in which every count is a percentage of its row total.\n"
                   "\n"
                   "  -p N       N digits after the decimal point, 0 to 8 (default 1)\n"
                   "  -I         write the version and the short usage text to standard error\n"
                   "               and stop, with status 255\n"
                   "  --check    read and check the matrix files, and write no percentage file\n"
                   "  --explain  after each error, say where in the file it is and why\n"
                   "  --help     show this help and stop\n"
                   "  --version  show the version and stop\n"
                   "  --         every argument after it is a matrix file\n"
                   "\n"
                   "Options stand before the first matrix file; every argument from there on is\n"
                   "a matrix file. Progress and error messages go to standard error; the only\n"
                   "message on standard output is the warning that an existing percentage file\n"
                   "will be replaced.\n"
                   "\n"
                   "Exit status: 0 when every matrix file was converted or checked, 1 when any\n"
                   "failed or a message could not be written, 255 for a bad command line, 155 or\n"
                   "154 when memory ran out, 70 for an internal error.\n"
                   "\n"
                   "Full documentation: man rowshare\n"});
}

void print_will_try(std::ostream& err) {
    write_message(err, {"\nWill try to analyze any further matrix files"});
}

namespace {

// As atoi, but a value beyond the range of an int saturates instead of wrapping.
int to_int_saturating(const char* text) {
    while (is_white_space(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    std::int64_t magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude =
            std::min<std::int64_t>(magnitude * 10 + (*text - '0'), std::int64_t{INT_MAX} + 1);
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

struct Options {
    int places = 1;
    int first_file = 1;
    bool explain = false; // detail lines after each failure
    bool check = false;   // read and check only
};

Outcome refuse_command_line(std::ostream& err, std::string_view message) {
    write_message(err, {message});
    print_info(err);
    return Outcome::end_of_run(exit_status::bad_command_line);
}

// --help and --version: their text on the standard output, and the run ends
// with 0, or with 1 when the text could not be written.
Outcome answer_request(std::ostream& out, std::string_view request) {
    if (request == "--help")
        print_help(out);
    else
        write_message(out, {"rowshare ", version, "\n"});
    return Outcome::end_of_run(out ? exit_status::converted : exit_status::some_failed);
}

Outcome scan_options(int argc, const char* const* argv, Options& options, std::ostream& err,
                     std::ostream& out) {
    int position = 1;
    while (position < argc) {
        const std::string_view argument = argv[position];
        if (argument.size() < 2 || argument[0] != '-')
            break;
        if (argument == "--") {
            ++position;
            break;
        }
        if (argument == "--help" || argument == "--version")
            return answer_request(out, argument);
        if (argument == "--explain" || argument == "--check") {
            (argument == "--explain" ? options.explain : options.check) = true;
            ++position;
            continue;
        }
        if (argument[1] == 'I')
            return refuse_command_line(err, "");
        const bool value_attached = argument.size() > 2;
        if (argument[1] != 'p' || (!value_attached && position + 1 >= argc))
            return refuse_command_line(err, "\nIllegal command line argument.");
        const char* const value = value_attached ? argv[position] + 2 : argv[position + 1];
        const int places = to_int_saturating(value);
        if (places < min_places || places > max_places)
            return refuse_command_line(
                err, "\nSilly number of output digits specified.\nUse a number between " +
                         std::to_string(min_places) + " and " + std::to_string(max_places) + ".");
        options.places = places;
        position += value_attached ? 1 : 2;
    }
    options.first_file = position;
    return Outcome::done();
}

// What the run keeps from one file to the next: the matrix table, what the
// reading keeps for --explain, the totals, the refusal and the I/O buffers,
// reserved once.
struct RunStorage {
    explicit RunStorage(std::size_t input_block_size) : input(input_block_size) {}

    MatrixTable table;
    MatrixPlaces places;
    MatrixReader reader{table, places};
    ComputedTotals totals;
    Refusal refusal;
    DosTextInput input;
    DosTextOutput output;
};

// Closes the matrix file, and releases the percentage table, whatever the stage
// the file ends at.
class FileCleanUp {
  public:
    explicit FileCleanUp(RunStorage& storage) : storage_(storage) {}
    ~FileCleanUp() {
        storage_.input.close();
        storage_.table.percentages.release();
    }
    FileCleanUp(const FileCleanUp&) = delete;
    FileCleanUp& operator=(const FileCleanUp&) = delete;

  private:
    RunStorage& storage_;
};

// Opens the matrix file `file_name` in `directory`, which is held from here
// on: every name of this file is looked up in it. False, with the refusal
// saying why, where it cannot be opened.
bool open_matrix_file(Directory& directory, const char* file_name, bool explain,
                      RunStorage& storage) {
    const int matrix_file = directory.open_file(file_name);
    if (matrix_file < 0) {
        const int why = errno;
        write_message(storage.refusal.messages(),
                      {"\nERROR: Cannot open matrix file: ", file_name});
        if (explain)
            storage.refusal.details().add({failure_reason(why)});
        return false;
    }
    storage.input.open(Descriptor(matrix_file));
    return true;
}

// The percentage file's name, its entry examined once for both the same-file
// check and the writing, then the report written into it.
Outcome write_report(const Directory& directory, const char* file_name, const Matrix& matrix,
                     const Options& options, RunStorage& storage, std::ostream& err,
                     std::ostream& out) {
    const std::string percentage_path = percentage_file_path(file_name);
    ReplacementFile percentage_file(directory, std::string(entry_name(percentage_path)));
    Refusal& refusal = storage.refusal;
    if (percentage_file.is_matrix_file()) {
        write_message(refusal.messages(),
                      {"\nERROR: Percentage file would replace matrix file: ", file_name});
        if (options.explain)
            refusal.details().add(
                {"the percentage file ", percentage_path, " is this matrix file"});
        return Outcome::refused();
    }
    // Checked before anything is written: a refused file leaves an earlier
    // percentage file as it was, without a warning.
    if (!check_totals(matrix, file_name, storage.totals, refusal))
        return Outcome::refused();
    return write_percentage_file(percentage_file, percentage_path, file_name, storage.table,
                                 storage.totals, options.places, storage.input, storage.output,
                                 refusal, err, out);
}

// One matrix file: opened, read, checked (where --check stops, having read
// it to its end as a conversion would), written. A refused file's refusal is
// written by the caller.
Outcome convert_file(const char* file_name, const Options& options, RunStorage& storage,
                     std::ostream& err, std::ostream& out) {
    Refusal& refusal = storage.refusal;
    refusal.start(file_name);
    Directory directory;
    if (!open_matrix_file(directory, file_name, options.explain, storage))
        return Outcome::refused();
    const FileCleanUp clean_up(storage);
    write_message(err, {"\nWorking on file: ", file_name});
    const MatrixReading read =
        storage.reader.read(storage.input, file_name, options.explain, refusal);
    if (read.matrix == nullptr)
        return Outcome::refused();
    if (options.check) {
        const bool checked = check_totals(*read.matrix, file_name, storage.totals, refusal) &&
                             MatrixReader::read_to_the_end(storage.input, file_name, refusal);
        return checked ? Outcome::done() : Outcome::refused();
    }
    return write_report(directory, file_name, *read.matrix, options, storage, err, out);
}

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

int convert_files(const Options& options, int argc, const char* const* argv, std::ostream& err,
                  std::ostream& out, std::size_t input_block_size) {
    const auto storage = std::make_unique<RunStorage>(input_block_size);
    bool any_failed = false;
    for (int position = options.first_file; position < argc; ++position) {
        const Outcome file = convert_file(argv[position], options, *storage, err, out);
        if (file.ends_run())
            return file.end_status();
        if (!file.ok()) {
            storage->refusal.write(err);
            print_will_try(err);
            any_failed = true;
        }
    }
    write_message(err, {"\n"});
    return any_failed ? exit_status::some_failed : exit_status::converted;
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
