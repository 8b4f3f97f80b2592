#include "outcome_check.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "messages.h"

namespace check {

namespace {

// The size test keeps head and tail from sharing bytes: "ab" does not pass for head "ab" and tail
// "b". Callers also rely on it when they subtract both sizes from the text's.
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
    // The cut falls between the two quotes, so each side keeps one: the sample "bad '' in f" gives
    // the head "bad '" and the tail "' in f".
    const std::string_view head = sample.substr(0, quote + 1);
    const std::string_view tail = sample.substr(quote + 1);
    if (!starts_and_ends(message, head, tail))
        return std::nullopt;
    // An empty quoted part comes back as an empty string, which callers can tell from nullopt, a
    // message of another form.
    return message.substr(head.size(), message.size() - head.size() - tail.size());
}

// A duplicate column name: one name, and a column from 1 on, the last number
// in the message.
bool is_duplicate_message(const std::string& message) {
    const std::size_t last_digit = message.find_last_of("0123456789");
    if (last_digit == std::string::npos)
        return false;
    // When the digits open the message, find_last_not_of gives npos, and adding 1 wraps it to 0,
    // the right start.
    const std::size_t first_digit = message.find_last_not_of("0123456789", last_digit) + 1;
    int column = 0;
    // from_chars reports a number too large for an int as an error, so such a column is refused
    // and does not wrap.
    if (std::from_chars(message.data() + first_digit, message.data() + last_digit + 1, column).ec !=
            std::errc() ||
        column < 1)
        return false;
    // The number just read goes back into the builder, so everything outside the quotes must be
    // the message for that very column.
    const auto name = quoted_part(message, test::duplicate_name("", column));
    // Column names are split at blanks and tabs only.
    return name && !name->empty() && name->find_first_of(" \t\n") == std::string::npos;
}

// The token is quoted up to a NUL, which may stand first.
bool is_invalid_value_message(const std::string& message, const std::string& file) {
    const auto token = quoted_part(message, test::invalid_value("", file));
    // 21 bytes is also where shown() cuts a token. An empty token passes, unlike an empty column
    // name above.
    return token && token->size() <= 21 && has_no_white_space(*token) &&
           token->find('\0') == std::string::npos;
}

} // namespace

bool is_refusal_message(const std::string& message, const std::string& file) {
    const std::string loading = test::loading_failed(file);
    // Both returns here are final: a message that ends with the loading error is not tried against
    // the builders below.
    if (message.ends_with(loading)) {
        const std::string reader = message.substr(0, message.size() - loading.size());
        return reader == test::long_name_line || is_duplicate_message(reader);
    }
    // The braced list needs one common function type; a builder with other parameters, such as
    // invalid_value, has to be tested apart.
    for (const auto builder :
         {test::too_many_responses, test::short_of_values, test::no_rows_or_columns,
          test::too_many_rows, test::totals_differ, test::would_replace})
        if (message == builder(file))
            return true;
    return is_invalid_value_message(message, file);
}

std::string fault_in_single_file_run(const std::string& err, int status, const std::string& file) {
    const std::string working = test::working(file);
    // After a conversion the line end follows the progress line directly; after a refusal it comes
    // behind the continue notice, so it is part of `tail` below.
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

std::string take_details(std::string& err, const std::string& file) {
    const std::string notice = test::continue_notice + "\n";
    if (!err.ends_with(notice))
        return "";
    // The newline in front belongs to the details. Taking it out as well joins the message to the
    // notice again, and fault_in_details expects one before each line.
    const std::size_t first = err.find("\n" + file + ":");
    if (first == std::string::npos)
        return "";
    std::string details = err.substr(first, err.size() - notice.size() - first);
    err.erase(first, details.size());
    return details;
}

namespace {

// The text of a matrix file as the tool reads it, in lines: a UTF-8 byte
// order mark at its very start is no text.
std::vector<std::string> lines_as_read(const std::string& matrix) {
    std::vector<std::string> lines(1);
    const std::string_view text = std::string_view(matrix).starts_with("\xEF\xBB\xBF")
                                      ? std::string_view(matrix).substr(3)
                                      : std::string_view(matrix);
    for (const char c : text) {
        if (c == '\x1a')
            break;
        if (c == '\r')
            continue;
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// The token at column `column` (from 1) of `line`: up to white space.
std::string_view token_at(std::string_view line, std::size_t column) {
    // `column` must lie between 1 and the line's size + 1, or substr throws; fault_at checks this
    // first. At size + 1 the token is empty. The result points into `line`, which must outlive it.
    const std::string_view rest = line.substr(column - 1);
    std::size_t end = 0;
    while (end < rest.size() && !(rest[end] == ' ' || (rest[end] >= '\t' && rest[end] <= '\r')))
        ++end;
    return rest.substr(0, end);
}

// The code point of the valid UTF-8 sequence of two to four bytes at the start
// of `text`, and its length; a length of 0 where there is none.
std::pair<unsigned, std::size_t> utf8_at(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return {0, 0};
    unsigned point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80)
            return {0, 0};
        point = point << 6 | (byte & 0x3F);
    }
    constexpr unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0, 0};
    return {point, length};
}

// What a detail line shows of the file's bytes: controls, DEL and C1
// controls as \xHH.
std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const auto escape = [](std::string& out, unsigned char byte) {
        out += {'\\', 'x', hex[byte >> 4], hex[byte & 15]};
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto [point, length] = utf8_at(text.substr(i));
        for (std::size_t k = 0; k < std::max<std::size_t>(length, 1); ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            const bool control = (byte < 0x20 && byte != '\t') || byte == 0x7F ||
                                 (length == 0 && byte >= 0x80 && byte <= 0x9F);
            if (control || (point >= 0x80 && point <= 0x9F))
                escape(out, byte);
            else
                out += static_cast<char>(byte);
        }
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

// What a detail line shows of a token or row name: its first 21 bytes, up to
// a NUL, escaped.
std::string shown(std::string_view token) {
    token = token.substr(0, 21);
    return escaped(token.substr(0, token.find('\0')));
}

// What a detail line shows of a glued word: up to a NUL, escaped; past 21
// bytes, the characters that fit whole in them (a byte of no valid UTF-8
// sequence counts as one) and "...".
std::string shown_word(std::string_view token) {
    token = token.substr(0, token.find('\0'));
    if (token.size() <= 21)
        return escaped(token);
    std::size_t kept = 0;
    while (kept + std::max<std::size_t>(utf8_at(token.substr(kept)).second, 1) <= 21)
        kept += std::max<std::size_t>(utf8_at(token.substr(kept)).second, 1);
    return escaped(token.substr(0, kept)) + "...";
}

// The part of `text` between `head` and the next `tail`.
std::string_view between(std::string_view text, std::string_view head, std::string_view tail) {
    // A missing head or tail gives the same empty view as an empty part. The tail is sought behind
    // the head, so a quote that ends the head is not taken for the closing one.
    const std::size_t start = text.find(head);
    if (start == std::string_view::npos)
        return {};
    const std::size_t from = start + head.size();
    const std::size_t end = text.find(tail, from);
    return end == std::string_view::npos ? std::string_view() : text.substr(from, end - from);
}

// Whether the number `token` begins with is `said`: a number ends at its
// first byte that is not a digit.
bool number_is(std::string_view token, std::string_view said) {
    long long written = 0;
    long long there = 0;
    // from_chars accepts a minus sign but no plus, so a plus is stepped over: "+12" and "12abc"
    // both read as 12. A number beyond long long matches nothing.
    const std::size_t sign = token.starts_with('+') ? 1 : 0;
    const auto parsed = std::from_chars(token.data() + sign, token.data() + token.size(), there);
    return parsed.ec == std::errc() &&
           std::from_chars(said.data(), said.data() + said.size(), written).ec == std::errc() &&
           there == written;
}

// The fault in one detail line's position, or "".
std::string fault_at(const std::vector<std::string>& lines, std::size_t line, std::size_t column,
                     std::string_view text, bool ended_at_ctrl_z) {
    if (line < 1 || line > lines.size())
        return "a line outside the text";
    const std::string& at = lines[line - 1];
    if (column < 1 || column > at.size() + 1)
        return "a column outside its line";
    if (text == "the input ends here, at a Ctrl-Z byte")
        return ended_at_ctrl_z && line == lines.size() && column == at.size() + 1
                   ? ""
                   : "no Ctrl-Z there";
    const char before = column == 1 ? ' ' : at[column - 2];
    // Column names are split at blanks and tabs only.
    if (text.starts_with("column ") && text.find(" repeats the name of column ") != text.npos)
        return (before == ' ' || before == '\t') && column <= at.size() && at[column - 1] != ' ' &&
                       at[column - 1] != '\t'
                   ? ""
                   : "no name there";
    // A token begins after white space, or where a number before it ended.
    if (!(before == ' ' || (before >= '\t' && before <= '\r') || (before >= '0' && before <= '9')))
        return "a position inside a token";
    const std::string_view token = token_at(at, column);
    if (text.find(" is not a whole number") != std::string_view::npos)
        return shown(token) == between(text, ": '", "' is not") ? "" : "not the invalid token";
    if (text.find("the counts add up to ") != std::string_view::npos)
        return number_is(token, text.substr(text.rfind(" says ") + 6)) ? ""
                                                                       : "not the written total";
    if (const std::size_t in_place = text.find(" in place of "); in_place != text.npos) {
        const std::string_view written = text.substr(in_place + 13);
        return number_is(token, written.substr(0, written.find(' '))) ? "" : "not the number named";
    }
    if (text.find("' is read as the number ") != std::string_view::npos)
        return text.starts_with("'") && shown_word(token) == between(text, "'", "' is read")
                   ? ""
                   : "not the glued word";
    if (text.starts_with("the TOTAL row"))
        return token == "TOTAL" ? "" : "not the token TOTAL";
    if (text.starts_with("row '"))
        return shown(token) == between(text, "row '", "' ") ? "" : "not the row name";
    return "an undefined detail line";
}

} // namespace

std::string fault_in_details(const std::string& details, const std::string& matrix,
                             const std::string& file) {
    const std::vector<std::string> lines = lines_as_read(matrix);
    // Taken from the raw bytes, since the split lines no longer hold the Ctrl-Z.
    const bool ended_at_ctrl_z = matrix.find('\x1a') != std::string::npos;
    std::string_view rest = details;
    const std::string head = "\n" + file;
    while (!rest.empty()) {
        if (!rest.starts_with(head))
            return "a detail line that does not name the file";
        rest.remove_prefix(head.size());
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end);
        // Colons within the location have no blank after them, so the first ": " ends it: ":3:5:
        // text" splits into ":3:5" and "text".
        const std::size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            return "a detail line without text";
        std::string_view where = line.substr(0, colon);
        const std::string_view text = line.substr(colon + 2);
        std::size_t numbers[2] = {0, 0};
        int count = 0;
        // At most two numbers are read. None at all is accepted, and a third stays in `where` and
        // makes the location malformed.
        while (!where.empty() && count < 2) {
            if (where[0] != ':')
                return "a malformed location";
            where.remove_prefix(1);
            const auto [past, error] =
                std::from_chars(where.data(), where.data() + where.size(), numbers[count]);
            if (error != std::errc())
                return "a malformed location";
            where.remove_prefix(static_cast<std::size_t>(past - where.data()));
            ++count;
        }
        if (!where.empty())
            return "a malformed location";
        // A line number alone is only checked for range; fault_at needs a column too.
        if (count == 1 && (numbers[0] < 1 || numbers[0] > lines.size()))
            return "a line outside the text";
        if (count == 2) {
            if (std::string fault = fault_at(lines, numbers[0], numbers[1], text, ended_at_ctrl_z);
                !fault.empty())
                return fault + ": " + std::string(line);
        }
    }
    return "";
}

std::string fault_in_report(const std::string& report) {
    for (std::size_t i = 0; i < report.size(); ++i) {
        // This test and the next look at the same pair from either side, so neither byte may occur
        // without the other. The index tests keep both ends of the report in bounds.
        if (report[i] == '\r' && (i + 1 == report.size() || report[i + 1] != '\n'))
            return "a CR without LF";
        if (report[i] == '\n' && (i == 0 || report[i - 1] != '\r'))
            return "an LF without CR";
    }
    // The first CR LF ends the last line and the second is the empty line.
    if (!report.ends_with("\r\n\r\n"))
        return "no empty line at the end";
    const std::size_t heading_end = report.find("\r\n");
    if (heading_end == std::string::npos ||
        !std::string_view(report).substr(0, heading_end).ends_with("  TOTAL RESPONSES"))
        return "no heading";
    return "";
}

} // namespace check
