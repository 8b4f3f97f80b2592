#include "file_stages.h"

#include <cerrno>
#include <string>

#include "descriptor.h"
#include "directory.h"
#include "failure_reason.h"
#include "message.h"
#include "path_separators.h"
#include "percentage_file.h"
#include "replacement_file.h"
#include "xcz_ext.h"

namespace rowshare {

namespace {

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
bool open_matrix_file(Directory& directory, const char* file_name, std::string_view shown_name,
                      bool explain, RunStorage& storage) {
    const int matrix_file = directory.open_file(file_name);
    if (matrix_file < 0) {
        const int why = errno;
        write_message(storage.refusal.messages(),
                      {"\nERROR: Cannot open matrix file: ", shown_name});
        if (explain)
            storage.refusal.details().add({failure_reason(why)});
        return false;
    }
    storage.input.open(Descriptor(matrix_file), directory.opened_regular_file());
    return true;
}

// A matrix file's name as the command line gave it, and as the messages
// show it.
struct MatrixFileName {
    const char* given;
    std::string_view shown;
};

// The percentage file's name, its entry examined once for both the same-file
// check and the writing, then the report written into it.
Outcome write_report(const Directory& directory, MatrixFileName name, const Matrix& matrix,
                     const Options& options, RunStorage& storage, const Streams& streams) {
    const std::string_view shown_name = name.shown;
    // The name derived from the name the system takes: on Windows, survey.mtx.
    // reads survey.mtx and so writes survey.pct.
    std::string& percentage_path = storage.percentage_path;
    percentage_file_path(as_the_system_takes(name.given), percentage_path);
    ReplacementFile percentage_file(directory, std::string(entry_name(percentage_path)));
    Refusal& refusal = storage.refusal;
    if (percentage_file.is_matrix_file()) {
        write_message(refusal.messages(),
                      {"\nERROR: Percentage file would replace matrix file: ", shown_name});
        if (options.explain)
            refusal.details().add(
                {"the percentage file ", percentage_path, " is this matrix file"});
        return Outcome::refused();
    }
    // Checked before anything is written: a refused file leaves an earlier
    // percentage file as it was, without a warning.
    if (!check_totals(matrix, shown_name, storage.totals, refusal))
        return Outcome::refused();
    const ReportParts report{storage.table, storage.totals, options.places, storage.input,
                             storage.output};
    return write_percentage_file(percentage_file, percentage_path, shown_name, report, refusal,
                                 streams);
}

} // namespace

Outcome convert_file(const char* file_name, const Options& options, RunStorage& storage,
                     std::ostream& err, std::ostream& out) {
    Refusal& refusal = storage.refusal;
    refusal.start(file_name);
    const ShownWord shown(err, file_name);
    const std::string_view shown_name = shown.text();
    Directory directory;
    if (!open_matrix_file(directory, file_name, shown_name, options.explain, storage))
        return Outcome::refused();
    const FileCleanUp clean_up(storage);
    write_message(err, {"\nWorking on file: ", shown_name});
    const MatrixReading read =
        storage.reader.read(storage.input, shown_name, options.explain, refusal);
    if (read.matrix == nullptr)
        return Outcome::refused();
    if (options.check) {
        const bool checked = check_totals(*read.matrix, shown_name, storage.totals, refusal) &&
                             MatrixReader::read_to_the_end(storage.input, shown_name, refusal);
        return checked ? Outcome::done() : Outcome::refused();
    }
    return write_report(directory, {file_name, shown_name}, *read.matrix, options, storage,
                        {err, out});
}

} // namespace rowshare
