#include "mended_copy.h"

#include <algorithm>
#include <new>

#include "matrix_reader.h"
#include "refusal.h"

namespace rowshare {

std::string text_as_read(std::string_view bytes, bool& cut) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const std::size_t ctrl_z = bytes.find('\x1A');
    cut = ctrl_z != std::string_view::npos;
    bytes = bytes.substr(0, ctrl_z);
    std::string text;
    text.reserve(bytes.size());
    std::copy_if(bytes.begin(), bytes.end(), std::back_inserter(text),
                 [](char byte) { return byte != '\r'; });
    return text;
}

MendedCopy::MendedCopy(DosTextInput& input) : input_(input) {}

MendedCopy::~MendedCopy() = default;

// The text, once: where the copy is not the whole file, it ends with its last
// whole line, so that no word in it is cut short.
bool MendedCopy::load() {
    if (state_ != State::unread)
        return state_ == State::usable;
    state_ = State::unusable;
    try {
        std::string bytes;
        bool whole = false;
        if (!input_.bytes_from_start(read_past, bytes, whole))
            return false;
        bool cut = false;
        text_ = text_as_read(bytes, cut);
        whole_ = whole || cut;
        if (!whole_)
            text_.resize(text_.rfind('\n') + 1); // npos + 1: nothing
        line_starts_.push_back(0);
        for (std::size_t at = text_.find('\n'); at != std::string::npos;
             at = text_.find('\n', at + 1))
            line_starts_.push_back(at + 1);
        table_ = std::make_unique<MatrixTable>();
        places_ = std::make_unique<MatrixPlaces>();
    } catch (const std::bad_alloc&) {
        return false;
    }
    state_ = State::usable;
    return true;
}

std::optional<std::string_view> MendedCopy::line(std::uint64_t number) {
    if (!load() || number == 0 || number > line_starts_.size())
        return std::nullopt;
    const std::size_t start = line_starts_[number - 1];
    if (!whole_ && start == text_.size())
        return std::nullopt; // the line after the copy's last
    const std::size_t end = std::min(text_.find('\n', start), text_.size());
    return std::string_view(text_).substr(start, end - start);
}

MendedCopy::Reading MendedCopy::read_with(std::uint64_t number, std::string_view text) {
    const std::optional<std::string_view> original = line(number);
    if (!original)
        return {};
    try {
        const std::size_t start = line_starts_[number - 1];
        std::string mended = text_.substr(0, start);
        mended += text;
        mended.append(text_, start + original->size());
        DosTextInput copy(mended.size());
        copy.open_text(mended);
        Refusal unsaid;
        unsaid.start("");
        MatrixReader reader(*table_, *places_);
        const bool read_whole = reader.read_for_check(copy, unsaid);
        const bool ran_out = places_->stop.kind == BodyStop::Kind::input_ended;
        return {whole_ || read_whole || !ran_out, read_whole, table_.get(), places_.get()};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace rowshare
