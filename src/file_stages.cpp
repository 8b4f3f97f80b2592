#include "file_stages.h"

#include <cerrno>
#include <optional>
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

// The percentage file's entry, examined into `file` once for both the
// same-file test and the writing; false where it would replace the matrix
// file itself (the refusal then says so).
bool examine_percentage_file(std::optional<ReplacementFile>& file, const Directory& directory,
                             MatrixFileName name, bool explain, RunStorage& storage) {
    // The name derived from the name the system takes: on Windows, survey.mtx.
    // reads survey.mtx and so writes survey.pct.
    std::string& percentage_path = storage.percentage_path;
    percentage_file_path(as_the_system_takes(name.given), percentage_path);
    file.emplace(directory, std::string(entry_name(percentage_path)));
    if (!file->is_matrix_file())
        return true;
    Refusal& refusal = storage.refusal;
    write_message(refusal.messages(),
                  {"\nERROR: Percentage file would replace matrix file: ", name.shown});
    if (explain)
        refusal.details().add({"the percentage file ", percentage_path, " is this matrix file"});
    return false;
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
    // The steps in the order of their messages: the same-file test (where a
    // report is to be written), the totals check, then the writing, or with
    // --check the rest of the file read as the writing would read it. A
    // refused file leaves an earlier percentage file as it was, unwarned.
    std::optional<ReplacementFile> percentage_file;
    if (!options.check &&
        !examine_percentage_file(percentage_file, directory, {file_name, shown_name},
                                 options.explain, storage))
        return Outcome::refused();
    if (!check_totals(*read.matrix, shown_name, storage.totals, refusal))
        return Outcome::refused();
    if (options.check)
        return MatrixReader::read_to_the_end(storage.input, shown_name, refusal)
                   ? Outcome::done()
                   : Outcome::refused();
    const ReportParts report{storage.table, storage.totals, options.places, storage.input,
                             storage.output};
    return write_percentage_file(*percentage_file, storage.percentage_path, shown_name, report,
                                 refusal, {err, out});
}

} // namespace rowshare
