#include "outcome_check.h"

#include <array>
#include <string_view>

namespace check {

namespace {

constexpr std::string_view notice = "\nWill try to analyze any further matrix files";

bool starts_and_ends(std::string_view text, std::string_view head, std::string_view tail) {
    return text.size() >= head.size() + tail.size() && text.starts_with(head) &&
           text.ends_with(tail);
}

bool has_no_white_space(std::string_view text) {
    for (const char c : text)
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            return false;
    return true;
}

// The duplicate-name message: "\nDuplicate stimulus name 'NAME' in column N of
// matrix column file".
bool is_duplicate_message(std::string_view message) {
    constexpr std::string_view head = "\nDuplicate stimulus name '";
    constexpr std::string_view tail = " of matrix column file";
    if (!starts_and_ends(message, head, tail))
        return false;
    std::string_view middle =
        message.substr(head.size(), message.size() - head.size() - tail.size());
    const std::size_t column = middle.rfind("' in column ");
    if (column == std::string_view::npos || column == 0)
        return false;
    const std::string_view number = middle.substr(column + 12);
    if (number.empty() || number[0] == '0')
        return false;
    for (const char c : number)
        if (c < '0' || c > '9')
            return false;
    const std::string_view name = middle.substr(0, column);
    return name.find_first_of(" \t\n") == std::string_view::npos;
}

bool is_invalid_value_message(std::string_view message, std::string_view tail) {
    constexpr std::string_view head = "\nERROR: Invalid value '";
    if (!starts_and_ends(message, head, tail))
        return false;
    const std::string_view token =
        message.substr(head.size(), message.size() - head.size() - tail.size());
    return !token.empty() && token.size() <= 21 && has_no_white_space(token);
}

} // namespace

bool is_refusal_message(const std::string& message, const std::string& file) {
    const std::string loading = "\nERROR in loading column names from matrix file: " + file;
    if (message.ends_with(loading)) {
        const std::string_view reader(message.data(), message.size() - loading.size());
        return reader == "\nLine of matrix column names longer than 683 characters" ||
               is_duplicate_message(reader);
    }
    static constexpr std::array<std::string_view, 6> plain = {
        "\nERROR: Too many responses in matrix file: ",
        "\nERROR: Insufficient values in matrix file: ",
        "\nERROR: Row or column counts not bigger than 0 for matrix file: ",
        "\nERROR: Too many rows in matrix file: ",
        "\nERROR: Recalculated and input totals are not equal for matrix file: ",
        "\nERROR: Percentage file would replace matrix file: ",
    };
    for (const std::string_view head : plain)
        if (message == std::string(head) + file)
            return true;
    return is_invalid_value_message(message, "' in matrix file: " + file);
}

std::string fault_in_single_file_run(const std::string& err, int status, const std::string& file) {
    const std::string working = "\nWorking on file: " + file;
    if (status == 0)
        return err == working + "\n" ? "" : "a conversion wrote more than its progress line";
    if (status != 1)
        return "exit status " + std::to_string(status);
    const std::string tail = std::string(notice) + "\n";
    if (!starts_and_ends(err, working, tail))
        return "a refusal without progress line or continue notice";
    const std::string message =
        err.substr(working.size(), err.size() - working.size() - tail.size());
    return is_refusal_message(message, file) ? "" : "an undefined message";
}

std::string fault_in_report(const std::string& report) {
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\r' && (i + 1 == report.size() || report[i + 1] != '\n'))
            return "a CR without LF";
        if (report[i] == '\n' && (i == 0 || report[i - 1] != '\r'))
            return "an LF without CR";
    }
    if (!report.ends_with("\r\n\r\n"))
        return "no empty line at the end";
    const std::size_t heading_end = report.find("\r\n");
    if (heading_end == std::string::npos ||
        !std::string_view(report).substr(0, heading_end).ends_with("  TOTAL RESPONSES"))
        return "no heading";
    return "";
}

} // namespace check
