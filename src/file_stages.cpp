#include "file_stages.h"

#include <cerrno>
#include <string>

#include "descriptor.h"
#include "exit_status.h"
#include "failure_reason.h"
#include "path_separators.h"
#include "percentage_file.h"
#include "xcz_ext.h"

namespace rowshare {

namespace {

// Closes the matrix file, whatever the step the file ends at.
class FileCleanUp {
  public:
    explicit FileCleanUp(DosTextInput& input) : input_(input) {}
    ~FileCleanUp() { input_.close(); }
    FileCleanUp(const FileCleanUp&) = delete;
    FileCleanUp& operator=(const FileCleanUp&) = delete;

  private:
    DosTextInput& input_;
};

} // namespace

Outcome FileConversion::prepare() {
    if (options_.output_directory == nullptr ||
        output_directory_.open_directory(options_.output_directory))
        return Outcome::done();
    const int why = errno;
    write_message(streams_.err, {"\nERROR: Cannot use output directory: ",
                                 shown_word(streams_.err, options_.output_directory), " (",
                                 failure_reason(why), ")"});
    return Outcome::end_of_run(exit_status::bad_command_line);
}

// The report's name, derived from the name the system takes (on Windows,
// survey.mtx. reads survey.mtx and so writes survey.pct): beside the matrix
// file, or in the output directory under the matrix file's entry name, as
// the directory was given, a separator after it unless it ends with one.
void FileConversion::name_report(const FileInHand& file) {
    const std::string_view matrix_file = as_the_system_takes(file.given_name);
    if (options_.output_directory == nullptr) {
        if (options_.csv)
            report_file_path(matrix_file, ".csv", report_path_);
        else
            percentage_file_path(matrix_file, report_path_);
        return;
    }
    const std::string_view extension = options_.csv ? ".csv" : ".pct";
    std::string entry;
    report_file_path(entry_name(matrix_file), extension, entry);
    report_path_ = options_.output_directory;
    if (!report_path_.empty() &&
        directory_separators.find(report_path_.back()) == std::string_view::npos)
        report_path_ += preferred_separator;
    report_path_ += entry;
}

// In the output directory, two matrix files of one run may have reports of
// one name: the later is refused, so that no report holds another file's
// numbers.
Outcome FileConversion::refuse_report_written_earlier(const FileInHand& file) {
    FileIdentity entry;
    if (!output_directory_.identify_entry(entry_name(report_path_), entry))
        return Outcome::done();
    const auto earlier = written_reports_.find({entry.device, entry.number});
    if (earlier == written_reports_.end())
        return Outcome::done();
    write_message(
        refusal_.messages(),
        {"\nERROR: Percentage file ", shown_word(refusal_.messages(), report_path_),
         " was written earlier in this run; not replaced for matrix file: ", file.shown_name});
    if (options_.explain)
        refusal_.details().add({report_path_, " holds the report of ", earlier->second});
    return Outcome::refused();
}

void FileConversion::note_report_written(const FileInHand& file) {
    FileIdentity report;
    if (output_directory_.identify_entry(entry_name(report_path_), report))
        written_reports_[{report.device, report.number}] = file.given_name;
}

// Each step is inlined into convert(), the one place it is taken.

// Opens the matrix file in the directory that holds it, which is held from
// here on: every name of this file is looked up in it.
inline Outcome FileConversion::open(FileInHand& file) {
    const int matrix_file = open_matrix_file(file);
    if (matrix_file < 0) {
        const int why = errno;
        write_message(refusal_.messages(), {"\nERROR: Cannot open matrix file: ", file.shown_name});
        if (options_.explain)
            refusal_.details().add({failure_reason(why)});
        return Outcome::refused();
    }
    input_.open(Descriptor(matrix_file), file.directory.opened_regular_file(),
                file.directory.opened_size());
    return Outcome::done();
}

// While commits are in flight, the file opened may be an entry one of them
// replaces, read too early (or a name that only a commit gives): it is opened
// again once they have ended, as it would be in a run that commits each
// report in its turn. So it is where the open may wait (a FIFO's, for its
// writer): whoever waits on the other side sees every earlier file done.
int FileConversion::open_matrix_file(FileInHand& file) {
    if (!commits_.any())
        return file.directory.open_file(file.given_name);
    const std::function<void()> end_commits = [this] { commits_.finish(); };
    int matrix_file = open_once_named(file, end_commits);
    matrix_file_opened();
    if (matrix_file >= 0 && commits_.replaces(file.directory.opened_file())) {
        close_descriptor(matrix_file);
        matrix_file = -1;
    } else if (matrix_file >= 0 || !commits_.any()) {
        return matrix_file;
    }
    commits_.finish();
    return file.directory.open_file(file.given_name);
}

// Opens the matrix file once no commit in flight makes a new report of its
// name in its directory.
int FileConversion::open_once_named(FileInHand& file, const std::function<void()>& end_commits) {
    if (!commits_.any_new_reports())
        return file.directory.open_file(file.given_name, &end_commits);
    const std::string_view path = file.given_name;
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (!file.directory.open_holding(path))
        return -1;
    wait_for_new_report(file.directory, entry_name(path));
    return file.directory.open_for_reading(entry_name(path), &end_commits);
}

// Where a commit in flight makes a new report as the entry `name` of
// `directory` (or where the directory cannot be told), the commits end first.
void FileConversion::wait_for_new_report(const Directory& directory, std::string_view name) {
    if (!commits_.any_new_reports())
        return;
    FileIdentity identity;
    if (!identify(directory, identity) || commits_.makes(identity, name))
        commits_.finish();
}

// Which directory it is: the current one asked once a run.
bool FileConversion::identify(const Directory& directory, FileIdentity& identity) {
    if (!directory.holds_current_directory())
        return directory.identify(identity);
    if (!current_directory_ && directory.identify(identity))
        current_directory_ = identity;
    if (!current_directory_)
        return false;
    identity = *current_directory_;
    return true;
}

// Whether a commit into `directory` may run in flight: its names are exact
// (asked once for each directory, by which directory it is; a directory that
// holds files cannot be made to fold case).
bool FileConversion::names_are_exact_in(const Directory& directory) {
    if (directory.holds_current_directory()) {
        if (!current_directory_exact_)
            current_directory_exact_ = directory.names_are_exact();
        return *current_directory_exact_;
    }
    FileIdentity identity;
    if (!identify(directory, identity))
        return false;
    if (!last_directory_exact_ || last_directory_exact_->first.device != identity.device ||
        last_directory_exact_->first.number != identity.number)
        last_directory_exact_.emplace(identity, directory.names_are_exact());
    return last_directory_exact_->second;
}

inline Outcome FileConversion::read(FileInHand& file) {
    const MatrixReading read = reader_.read(input_, file.shown_name, options_.explain, refusal_);
    file.matrix = read.matrix;
    return read.matrix != nullptr ? Outcome::done() : Outcome::refused();
}

// The percentage file's entry, examined once for both the same-file test and
// the writing (not at all with --check, which writes nothing): refused where
// it would replace the matrix file itself.
inline Outcome FileConversion::examine_report(FileInHand& file) {
    if (options_.check)
        return Outcome::done();
    name_report(file);
    const Directory& directory =
        options_.output_directory != nullptr ? output_directory_ : file.directory;
    if (commits_.any_new_reports())
        wait_for_new_report(directory, entry_name(report_path_));
    file.report.emplace(directory, std::string(entry_name(report_path_)),
                        file.directory.opened_file());
    // An entry a commit in flight replaces is examined once that has ended.
    if (commits_.any() && file.report->replaces_entry() &&
        commits_.replaces(file.report->replaced_entry())) {
        file.report.reset();
        commits_.finish();
        file.report.emplace(directory, std::string(entry_name(report_path_)),
                            file.directory.opened_file());
    }
    if (!file.report->is_matrix_file())
        return options_.output_directory != nullptr ? refuse_report_written_earlier(file)
                                                    : Outcome::done();
    write_message(refusal_.messages(),
                  {"\nERROR: Percentage file would replace matrix file: ", file.shown_name});
    if (options_.explain)
        refusal_.details().add({"the percentage file ", report_path_, " is this matrix file"});
    return Outcome::refused();
}

inline Outcome FileConversion::check(const FileInHand& file) {
    return check_totals(*file.matrix, file.shown_name, totals_, refusal_) ? Outcome::done()
                                                                          : Outcome::refused();
}

// --check reads the rest of the file as the writing would read it.
inline Outcome FileConversion::read_to_the_end(const FileInHand& file) {
    return MatrixReader::read_to_the_end(input_, file.shown_name, refusal_) ? Outcome::done()
                                                                            : Outcome::refused();
}

// A report may be committed in flight, its last bytes written there: one
// that replaces a file (the commit's fsync is the wait), and a new one large
// enough that its writing is worth the handover. The file in hand goes with
// it.
inline Outcome FileConversion::write(FileInHand& file, int position) {
    const ReportParts report{
        table_, totals_, options_.places,
        input_, output_, options_.csv ? ReportFormat::csv : ReportFormat::percentage_file};
    if (!commits_.enabled())
        return write_report(file, report, nullptr);
    CommitApart apart{commit_apart_wanted_, commits_.spare_buffer()};
    const Outcome written = write_report(file, report, &apart);
    if (!apart.taken)
        return written;
    CommitOrder order;
    order.position = position;
    order.buffer = std::move(apart.buffer);
    order.bytes = apart.bytes;
    order.report_path = report_path_;
    order.name_start = report_path_.size() - entry_name(report_path_).size();
    order.new_report = !file.report->replaces_entry();
    if (order.new_report)
        order.directory = new_report_directory_;
    commits_.hand_off(std::move(in_hand_), std::move(order));
    return written;
}

// A new report is known by its directory and name to the files after it.
bool FileConversion::commit_apart_wanted(bool replaces, std::size_t bytes) {
    const Directory& directory = in_hand_->directory;
    if (!replaces &&
        (bytes < least_new_report_in_flight || !identify(directory, new_report_directory_)))
        return false;
    return names_are_exact_in(directory);
}

inline Outcome FileConversion::write_report(FileInHand& file, const ReportParts& report,
                                            CommitApart* apart) {
    const Outcome written = write_percentage_file(*file.report, report_path_, file.shown_name,
                                                  report, refusal_, streams_, apart);
    if (written.ok() && options_.output_directory != nullptr)
        note_report_written(file);
    return written;
}

inline FileInHand& FileConversion::take_file_in_hand() {
    if (!commits_.enabled())
        return kept_in_hand_;
    if (!in_hand_)
        in_hand_ = commits_.spare_file();
    return *in_hand_;
}

namespace {

// The file in hand is cleared for the next file, whatever the step it ends
// at, unless its commit took it (the one on the heap then gone).
class FileInHandCleanUp {
  public:
    FileInHandCleanUp(FileInHand& file, std::unique_ptr<FileInHand>& on_heap)
        : file_(file), on_heap_(on_heap), was_on_heap_(&file == on_heap.get()) {}
    ~FileInHandCleanUp() {
        if (!was_on_heap_ || on_heap_)
            file_.clear();
    }
    FileInHandCleanUp(const FileInHandCleanUp&) = delete;
    FileInHandCleanUp& operator=(const FileInHandCleanUp&) = delete;

  private:
    FileInHand& file_;
    const std::unique_ptr<FileInHand>& on_heap_;
    const bool was_on_heap_;
};

} // namespace

Outcome FileConversion::convert(const char* file_name, int position) {
    if (commits_.any())
        commits_.settle();
    refusal_.start(file_name);
    const ShownWord shown(streams_.err, file_name);
    FileInHand& file = take_file_in_hand();
    const FileInHandCleanUp clear_file(file, in_hand_);
    file.given_name = file_name;
    file.shown_name = shown.text();
    if (const Outcome opened = open(file); !opened.ok())
        return opened;
    const FileCleanUp clean_up(input_);
    write_message(streams_.err, {"\nWorking on file: ", file.shown_name});
    // Each step only where the one before it did its work. A refused file
    // leaves an earlier percentage file as it was, unwarned.
    Outcome step = read(file);
    if (step.ok())
        step = examine_report(file);
    if (step.ok())
        step = check(file);
    if (step.ok())
        step = options_.check ? read_to_the_end(file) : write(file, position);
    return step;
}

} // namespace rowshare
