// How a stage of the tool ended, and with it a matrix file or the command line.
#pragma once

namespace rowshare {

class Outcome {
  public:
    // The stage did its work.
    static Outcome done() { return Outcome(false, 0); }
    // The stage has written its message: the file is skipped.
    static Outcome refused() { return Outcome(true, 0); }
    // The stage has written its message, and the run ends at once with
    // `status` (the command line refused, memory run out).
    static Outcome end_of_run(int status) { return Outcome(true, status); }

    bool ok() const { return !failed_; }
    bool ends_run() const { return end_status_ != 0; }
    int end_status() const { return end_status_; }

  private:
    Outcome(bool failed, int end_status) : failed_(failed), end_status_(end_status) {}

    bool failed_;
    int end_status_;
};

} // namespace rowshare
