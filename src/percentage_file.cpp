#include "percentage_file.h"

#include "csv_report.h"
#include "failure_reason.h"
#include "message.h"
#include "percentage_report.h"
#include "trailing_text.h"

namespace rowshare {

namespace {

// An entry of the name exists: a file, a directory or a link.
void warn_replacing(const std::string& percentage_path, std::ostream& out) {
    write_message(out, {"\nWARNING: File ", shown_word(out, percentage_path), " will be replaced"});
}

// The report written: flushed, then given the name; or, where the caller
// may and can commit it apart, its last bytes handed over. 0, or why it
// failed.
int flush_and_commit(ReplacementFile& file, DosTextOutput& output, const std::string& path,
                     std::ostream& out, CommitApart* apart) {
    if (apart != nullptr && file.commit_may_run_apart() &&
        apart->wanted(file.replaces_entry(), output.pending())) {
        if (!output.hand_over(apart->buffer, apart->bytes))
            return output.error();
        apart->taken = true;
        return 0;
    }
    if (!output.flush())
        return output.error();
    auto commit = file.commit();
    if (commit == ReplacementFile::Commit::name_taken) {
        // Another run made the file since the check: it is replaced now.
        warn_replacing(path, out);
        commit = file.commit();
    }
    return commit == ReplacementFile::Commit::done ? 0 : file.error();
}

// The report in its format, up to the end of the input.
Outcome write_report(const ReportParts& report, std::ostream& err) {
    if (report.format == ReportFormat::percentage_file)
        return write_percentage_report(report.table, report.totals, report.places, report.input,
                                       report.output, err);
    const Outcome written =
        write_csv_report(report.table, report.totals, report.places, report.output, err);
    if (written.ends_run())
        return written;
    TrailingText(report.input).skip();
    return written;
}

} // namespace

Outcome write_percentage_file(ReplacementFile& file, const std::string& path,
                              std::string_view matrix_file, const ReportParts& report,
                              Refusal& refusal, const Streams& streams, CommitApart* apart) {
    if (file.replaces_entry())
        warn_replacing(path, streams.out);
    int error = file.open() ? 0 : file.error();
    if (error == 0) {
        report.output.start(file.descriptor());
        const Outcome written = write_report(report, streams.err);
        if (written.ends_run())
            return written;
        // The trailing text's read, asked here alone: what was read is not
        // the whole matrix file, and nothing is replaced.
        if (refusal.took_read_failure(report.input, matrix_file))
            return Outcome::refused();
        error = flush_and_commit(file, report.output, path, streams.out, apart);
        if (error == 0)
            return Outcome::done();
    }
    write_message(refusal.messages(), {cannot_write_message(refusal.messages(), path, matrix_file),
                                       failure_reason(error), ")"});
    return Outcome::refused();
}

std::string replacing_message(std::ostream& stream, const std::string& path) {
    std::string message = "\nWARNING: File ";
    message += shown_word(stream, path).text();
    message += " will be replaced";
    return message;
}

std::string cannot_write_message(std::ostream& stream, const std::string& path,
                                 std::string_view matrix_file) {
    std::string message = "\nERROR: Cannot write percentage file ";
    message += shown_word(stream, path).text();
    message += " for matrix file: ";
    message += matrix_file;
    message += " (";
    return message;
}

} // namespace rowshare
