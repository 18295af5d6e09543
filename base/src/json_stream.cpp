#include "base/json_stream.hpp"

#include <fmt/format.h>

namespace base::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Where reading starts again after bad bytes: the texts of the wire are objects and strings.
bool resyncs(char c) { return c == '{' || c == '[' || c == '"'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool starts_scalar(char c) { return c == '-' || is_digit(c) || c == 't' || c == 'f' || c == 'n'; }
bool in_scalar(char c) { return is_digit(c) || is_letter(c) || c == '-' || c == '+' || c == '.'; }

constexpr std::string_view kLiterals[] = {"true", "false", "null"};

bool is_literal(std::string_view token) {
    for (auto literal : kLiterals)
        if (token == literal) return true;
    return false;
}
bool is_literal_prefix(std::string_view token) {
    for (auto literal : kLiterals)
        if (literal.substr(0, token.size()) == token) return true;
    return false;
}

// A short, printable view of dropped bytes for the error text.
std::string preview(std::string_view bytes) {
    constexpr std::size_t kShown = 32;
    std::string shown = "\"";
    for (char c : bytes.substr(0, kShown)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\')
            shown.push_back(c);
        else
            shown += fmt::format("\\x{:02x}", byte);
    }
    shown += bytes.size() > kShown ? "\"..." : "\"";
    return shown;
}

}  // namespace

TextSplitter::TextSplitter(std::size_t max_text) : max_text_(max_text == 0 ? 1 : max_text) {}

void TextSplitter::feed(std::string_view bytes) {
    if (head_ > 0 && head_ * 2 >= buffer_.size()) {
        buffer_.erase(0, head_);
        pos_ -= head_;
        head_ = 0;
    }
    buffer_.append(bytes);
}

void TextSplitter::reset() {
    buffer_.clear();
    head_ = pos_ = 0;
    mode_ = Mode::Between;
    brackets_.clear();
    in_string_ = escaped_ = discarding_ = false;
}

void TextSplitter::drop_until(std::size_t position) {
    head_ = position;
    pos_ = position;
}

std::string TextSplitter::take_text(std::size_t end) {
    std::string text = buffer_.substr(head_, end - head_);
    drop_until(end);
    return text;
}

SplitError TextSplitter::fail(SplitError::Kind kind, std::string message, std::string bytes) {
    brackets_.clear();
    in_string_ = escaped_ = false;
    return SplitError{kind, std::move(message), std::move(bytes)};
}

std::optional<Result<std::string, SplitError>> TextSplitter::next() {
    using Item = std::optional<Result<std::string, SplitError>>;
    auto too_long = [this] {
        return fmt::format("a JSON text longer than {} bytes was dropped", max_text_);
    };
    // The current text ends before `end`: hand it out, or drop it when it went over the bound.
    auto complete = [&](std::size_t end) -> Item {
        mode_ = Mode::Between;
        if (discarding_) {
            discarding_ = false;
            drop_until(end);
            return std::nullopt;
        }
        if (end - head_ > max_text_) {
            drop_until(end);
            return Item(make_unexpected(fail(SplitError::Kind::TooLong, too_long())));
        }
        return Item(take_text(end));
    };

    while (pos_ < buffer_.size()) {
        const char c = buffer_[pos_];
        switch (mode_) {
            case Mode::Between:
                if (is_space(c)) {
                    drop_until(pos_ + 1);
                } else if (c == '{' || c == '[') {
                    mode_ = Mode::Structure;
                    brackets_.assign(1, c);
                    in_string_ = false;
                    ++pos_;
                } else if (c == '"') {
                    mode_ = Mode::String;
                    escaped_ = false;
                    ++pos_;
                } else if (starts_scalar(c)) {
                    mode_ = Mode::Scalar;
                    ++pos_;
                } else {
                    std::size_t end = pos_;
                    while (end < buffer_.size() && !resyncs(buffer_[end])) ++end;
                    std::string dropped = buffer_.substr(pos_, end - pos_);
                    std::string shown = preview(dropped);
                    mode_ = end == buffer_.size() ? Mode::Skipping : Mode::Between;
                    drop_until(end);
                    return Item(make_unexpected(fail(SplitError::Kind::Garbage,
                                                     "unexpected bytes before a JSON text: " + shown, std::move(dropped))));
                }
                break;

            case Mode::Skipping:
                if (resyncs(c))
                    mode_ = Mode::Between;
                else
                    drop_until(pos_ + 1);
                break;

            case Mode::Structure:
                ++pos_;
                if (in_string_) {
                    if (escaped_)
                        escaped_ = false;
                    else if (c == '\\')
                        escaped_ = true;
                    else if (c == '"')
                        in_string_ = false;
                } else if (c == '"') {
                    in_string_ = true;
                    escaped_ = false;
                } else if (c == '{' || c == '[') {
                    brackets_.push_back(c);
                } else if (c == '}' || c == ']') {
                    const char open = c == '}' ? '{' : '[';
                    if (brackets_.back() != open) {
                        const char expected = brackets_.back() == '{' ? '}' : ']';
                        std::string dropped = discarding_ ? std::string() : buffer_.substr(head_, pos_ - head_);
                        mode_ = Mode::Skipping;
                        discarding_ = false;
                        drop_until(pos_);
                        return Item(make_unexpected(fail(
                            SplitError::Kind::Mismatched,
                            fmt::format("'{}' where '{}' was expected; the JSON text was dropped", c, expected),
                            std::move(dropped))));
                    }
                    brackets_.pop_back();
                    if (brackets_.empty())
                        if (auto item = complete(pos_)) return item;
                }
                break;

            case Mode::String:
                ++pos_;
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    if (auto item = complete(pos_)) return item;
                break;

            case Mode::Scalar: {
                const bool literal = !discarding_ && is_letter(buffer_[head_]);
                if (!in_scalar(c)) {
                    // The token ended at a delimiter: a number (checked by the parser) or a
                    // literal cut short.
                    if (literal) {
                        std::string dropped = buffer_.substr(head_, pos_ - head_);
                        std::string shown = preview(dropped);
                        mode_ = Mode::Between;
                        drop_until(pos_);
                        return Item(make_unexpected(fail(SplitError::Kind::Garbage,
                                                         "unexpected bytes before a JSON text: " + shown,
                                                         std::move(dropped))));
                    }
                    if (auto item = complete(pos_)) return item;
                    break;
                }
                ++pos_;
                if (literal) {
                    std::string_view token = std::string_view(buffer_).substr(head_, pos_ - head_);
                    if (is_literal(token)) {
                        if (auto item = complete(pos_)) return item;
                    } else if (!is_literal_prefix(token)) {
                        std::size_t end = pos_;
                        while (end < buffer_.size() && !resyncs(buffer_[end])) ++end;
                        std::string dropped = buffer_.substr(head_, end - head_);
                        std::string shown = preview(dropped);
                        mode_ = end == buffer_.size() ? Mode::Skipping : Mode::Between;
                        drop_until(end);
                        return Item(make_unexpected(fail(SplitError::Kind::Garbage,
                                                         "unexpected bytes before a JSON text: " + shown,
                                                         std::move(dropped))));
                    }
                }
                break;
            }
        }

        if (mode_ == Mode::Structure || mode_ == Mode::String || mode_ == Mode::Scalar) {
            if (discarding_) {
                head_ = pos_;
            } else if (pos_ - head_ > max_text_) {
                // Keep reading the text to its end so that its inner brackets are not taken for
                // new texts, but hold none of it.
                discarding_ = true;
                head_ = pos_;
                return Item(make_unexpected(SplitError{SplitError::Kind::TooLong, too_long(), {}}));
            }
        }
    }
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = pos_ = 0;
    }
    return std::nullopt;
}

}  // namespace base::json
