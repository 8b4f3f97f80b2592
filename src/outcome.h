// How a stage of the tool ended, and with it a matrix file or the command line.
#pragma once

namespace rowshare {

class Outcome {
  public:
    // The stage did its work.
    static Outcome done() { return Outcome(false, false, 0); }
    // The stage has written its message: the file is skipped.
    static Outcome refused() { return Outcome(true, false, 0); }
    // The run ends at once with `status`: the stage has written its message
    // (the command line refused, memory run out) or all the run had to write
    // (--help, --version).
    static Outcome end_of_run(int status) { return Outcome(status != 0, true, status); }

    bool ok() const { return !failed_; }
    bool ends_run() const { return ends_run_; }
    int end_status() const { return end_status_; }

  private:
    Outcome(bool failed, bool ends_run, int end_status)
        : failed_(failed), ends_run_(ends_run), end_status_(end_status) {}

    bool failed_;
    bool ends_run_;
    int end_status_;
};

} // namespace rowshare
