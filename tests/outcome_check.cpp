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

// The text between the first quote of `message` and the quote that the
// builder `quoted("")` puts after it, or nothing.
template <typename Builder>
std::optional<std::string> quoted_part(const std::string& message, Builder quoted) {
    const std::string empty = quoted("");
    const std::size_t quote = empty.find("''");
    if (quote == std::string::npos)
        return std::nullopt;
    const std::string_view head = std::string_view(empty).substr(0, quote + 1);
    const std::string_view tail = std::string_view(empty).substr(quote + 1);
    if (!starts_and_ends(message, head, tail))
        return std::nullopt;
    return message.substr(head.size(), message.size() - head.size() - tail.size());
}

// A duplicate column name: one name, and a column from 1 on.
bool is_duplicate_message(const std::string& message) {
    const std::string sample = test::duplicate_name("", 1);
    const std::size_t name_at = sample.find('\'') + 1;
    const std::size_t name_end = message.rfind('\'');
    if (name_end == std::string::npos || name_end <= name_at ||
        !message.starts_with(std::string_view(sample).substr(0, name_at)))
        return false;
    const std::string name = message.substr(name_at, name_end - name_at);
    // The column is the last number in the message.
    const std::size_t digits = message.find_first_of("0123456789", name_end);
    int column = 0;
    if (digits == std::string::npos ||
        std::from_chars(message.data() + digits, message.data() + message.size(), column).ec !=
            std::errc())
        return false;
    // Column names are split at blanks and tabs only.
    return column >= 1 && name.find_first_of(" \t\n") == std::string::npos &&
           message == test::duplicate_name(name, column);
}

bool is_invalid_value_message(const std::string& message, const std::string& file) {
    const auto token = quoted_part(
        message, [&file](const std::string& quoted) { return test::invalid_value(quoted, file); });
    return token && !token->empty() && token->size() <= 21 && has_no_white_space(*token);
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
