#include "outcome_check.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "messages.h"

namespace check {

namespace {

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

// The quoted part of `message`, where `sample` is the same message built with
// an empty quoted part (''); nothing when the rest differs from `sample`.
std::optional<std::string> quoted_part(const std::string& message, std::string_view sample) {
    const std::size_t quote = sample.find("''");
    if (quote == std::string_view::npos)
        return std::nullopt;
    const std::string_view head = sample.substr(0, quote + 1);
    const std::string_view tail = sample.substr(quote + 1);
    if (!starts_and_ends(message, head, tail))
        return std::nullopt;
    return message.substr(head.size(), message.size() - head.size() - tail.size());
}

// A duplicate column name: one name, and a column from 1 on, the last number
// in the message.
bool is_duplicate_message(const std::string& message) {
    const std::size_t last_digit = message.find_last_of("0123456789");
    if (last_digit == std::string::npos)
        return false;
    const std::size_t first_digit = message.find_last_not_of("0123456789", last_digit) + 1;
    int column = 0;
    if (std::from_chars(message.data() + first_digit, message.data() + last_digit + 1, column).ec !=
            std::errc() ||
        column < 1)
        return false;
    const auto name = quoted_part(message, test::duplicate_name("", column));
    // Column names are split at blanks and tabs only.
    return name && !name->empty() && name->find_first_of(" \t\n") == std::string::npos;
}

// The token is quoted up to a NUL, which may stand first.
bool is_invalid_value_message(const std::string& message, const std::string& file) {
    const auto token = quoted_part(message, test::invalid_value("", file));
    return token && token->size() <= 21 && has_no_white_space(*token) &&
           token->find('\0') == std::string::npos;
}

} // namespace

bool is_refusal_message(const std::string& message, const std::string& file) {
    const std::string loading = test::loading_failed(file);
    if (message.ends_with(loading)) {
        const std::string reader = message.substr(0, message.size() - loading.size());
        return reader == test::long_name_line || is_duplicate_message(reader);
    }
    for (const auto builder :
         {test::too_many_responses, test::short_of_values, test::no_rows_or_columns,
          test::too_many_rows, test::totals_differ, test::would_replace})
        if (message == builder(file))
            return true;
    return is_invalid_value_message(message, file);
}

std::string fault_in_single_file_run(const std::string& err, int status, const std::string& file) {
    const std::string working = test::working(file);
    if (status == 0)
        return err == working + "\n" ? "" : "a conversion wrote more than its progress line";
    if (status != 1)
        return "exit status " + std::to_string(status);
    const std::string tail = test::continue_notice + "\n";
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
