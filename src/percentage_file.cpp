#include "percentage_file.h"

#include "failure_reason.h"
#include "message.h"
#include "percentage_report.h"

namespace rowshare {

namespace {

// An entry of the name exists: a file, a directory or a link.
void warn_replacing(const std::string& percentage_path, std::ostream& out) {
    write_message(out, {"\nWARNING: File ", percentage_path, " will be replaced"});
}

} // namespace

Outcome write_percentage_file(ReplacementFile& file, const std::string& path,
                              std::string_view matrix_file, MatrixTable& table, int places,
                              DosTextInput& input, DosTextOutput& output, std::ostream& err,
                              std::ostream& out) {
    if (file.replaces_entry())
        warn_replacing(path, out);
    int error = 0;
    if (!file.open()) {
        error = file.error();
    } else {
        output.start(file.descriptor());
        const Outcome report = write_percentage_report(table, places, input, output, err);
        if (report.ends_run())
            return report;
        // What was read is not the whole matrix file: nothing is replaced.
        if (input.read_error() != 0)
            return Outcome::refused();
        if (!output.flush()) {
            error = output.error();
        } else {
            auto commit = file.commit();
            if (commit == ReplacementFile::Commit::name_taken) {
                // Another run made the file since the check: it is replaced now.
                warn_replacing(path, out);
                commit = file.commit();
            }
            if (commit == ReplacementFile::Commit::done)
                return Outcome::done();
            error = file.error();
        }
    }
    write_message(err, {"\nERROR: Cannot write percentage file ", path,
                        " for matrix file: ", matrix_file, " (", failure_reason(error), ")"});
    return Outcome::refused();
}

} // namespace rowshare
