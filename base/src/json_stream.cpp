#include "base/json_stream.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace base::json {

namespace {

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}
// A byte that can be the first of a text: reading starts again at one after bad bytes.
bool opens_text(unsigned char c) {
    return c == '{' || c == '[' || c == '"' || c == '-' || is_digit(c) || c == 't' || c == 'f' || c == 'n';
}
int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view kLiterals[] = {"true", "false", "null"};

constexpr const char* kCutAtBoundary = "it was cut off where a read ended";

// A larger buffer than this is given back once it is empty, so one long text does not keep
// its memory for the rest of the connection.
constexpr std::size_t kKeptCapacity = std::size_t{64} * 1024;

}  // namespace

TextSplitter::TextSplitter(std::size_t max_text) : max_text_(max_text == 0 ? 1 : max_text) {}

void TextSplitter::feed(std::string_view bytes) {
    ended_ = false;
    if (!bytes.empty()) {
        quiet_since_.reset();
        stale_ = false;
    }
    forget_boundaries_before(head_);
    if (head_ > 0 && head_ * 2 >= buffer_.size()) {
        buffer_.erase(0, head_);
        pos_ -= head_;
        for (auto& at : boundaries_) at -= head_;
        head_ = 0;
    }
    buffer_.append(bytes);
}

void TextSplitter::end_of_data() {
    ended_ = true;
    forget_boundaries_before(head_);
    if (boundaries_.empty() || boundaries_.back() != buffer_.size()) {
        if (boundaries_.size() == kMaxBoundaries) boundaries_.erase(boundaries_.begin());
        boundaries_.push_back(buffer_.size());
    }
}

void TextSplitter::end_of_data(Clock::time_point now) {
    end_of_data();
    if (!quiet_since_)
        quiet_since_ = now;
    else if (now - *quiet_since_ >= kOpenTextTimeout)
        stale_ = true;
}

void TextSplitter::reset() {
    std::string().swap(buffer_);
    head_ = pos_ = 0;
    boundaries_.clear();
    mode_ = Mode::Between;
    state_ = State::Value;
    depth_ = 0;
    discarding_ = run_silent_ = ended_ = stale_ = false;
    quiet_since_.reset();
}

void TextSplitter::forget_boundaries_before(std::size_t at) {
    auto kept = std::find_if(boundaries_.begin(), boundaries_.end(), [at](std::size_t b) { return b >= at; });
    boundaries_.erase(boundaries_.begin(), kept);
}

std::size_t TextSplitter::boundary() const {
    for (std::size_t at : boundaries_)
        if (at > head_) return at;
    return kNone;
}

bool TextSplitter::top_is_object() const {
    const int level = depth_ - 1;
    return (objects_[level / 64] >> (level % 64)) & 1u;
}

TextSplitter::Step TextSplitter::fail(const char* reason) {
    reason_ = reason;
    return Step::Fail;
}

TextSplitter::Step TextSplitter::value_done(bool consumed) {
    if (depth_ == 0) return consumed ? Step::EndAfter : Step::EndBefore;
    state_ = State::CommaOrClose;
    return consumed ? Step::Consumed : Step::Again;
}

TextSplitter::Step TextSplitter::close(unsigned char c) {
    const bool object = top_is_object();
    if (c == '}' && !object) return fail("'}' where ']' must come");
    if (c == ']' && object) return fail("']' where '}' must come");
    --depth_;
    return value_done(true);
}

TextSplitter::Step TextSplitter::start_value(unsigned char c) {
    switch (c) {
        case '{':
        case '[': {
            if (depth_ == kMaxDepth) return fail("nesting deeper than 127 levels");
            const std::uint64_t bit = std::uint64_t{1} << (depth_ % 64);
            if (c == '{')
                objects_[depth_ / 64] |= bit;
            else
                objects_[depth_ / 64] &= ~bit;
            ++depth_;
            state_ = c == '{' ? State::KeyOrClose : State::ValueOrClose;
            return Step::Consumed;
        }
        case '"':
            key_ = false;
            state_ = State::String;
            return Step::Consumed;
        case '-': state_ = State::Minus; return Step::Consumed;
        case '0': state_ = State::Zero; return Step::Consumed;
        case 't':
        case 'f':
        case 'n':
            literal_ = c == 't' ? 0 : c == 'f' ? 1 : 2;
            literal_at_ = 1;
            state_ = State::Literal;
            return Step::Consumed;
        default:
            if (is_digit(c)) {
                state_ = State::Int;
                return Step::Consumed;
            }
            return fail("a value must come here");
    }
}

TextSplitter::Step TextSplitter::structure(unsigned char c) {
    switch (state_) {
        case State::CommaOrClose:
            if (c == ',') {
                state_ = top_is_object() ? State::Key : State::Value;
                return Step::Consumed;
            }
            if (c == '}' || c == ']') return close(c);
            return fail(top_is_object() ? "',' or '}' must come here" : "',' or ']' must come here");
        case State::Colon:
            if (c == ':') {
                state_ = State::Value;
                return Step::Consumed;
            }
            return fail("':' must come here");
        case State::KeyOrClose:
            if (c == '}') return close(c);
            [[fallthrough]];
        case State::Key:
            if (c == '"') {
                key_ = true;
                state_ = State::String;
                return Step::Consumed;
            }
            return fail("an object key must come here");
        case State::ValueOrClose:
            if (c == ']') return close(c);
            [[fallthrough]];
        default: return start_value(c);
    }
}

TextSplitter::Step TextSplitter::step(unsigned char c) {
    switch (state_) {
        case State::Value:
        case State::ValueOrClose:
        case State::KeyOrClose:
        case State::Key:
        case State::Colon:
        case State::CommaOrClose:
            if (is_space(c)) return Step::Consumed;
            return structure(c);

        case State::String:
            if (c == '"') {
                if (!key_) return value_done(true);
                state_ = State::Colon;
                return Step::Consumed;
            }
            if (c == '\\') {
                state_ = State::Escape;
                return Step::Consumed;
            }
            if (c < 0x20) return fail("a control character inside a string");
            if (c < 0x80) return Step::Consumed;
            // The first byte of a multi-byte character; what it allows next, as strict UTF-8
            // (no overlong forms, no surrogates, nothing past U+10FFFF).
            utf8_lo_ = 0x80;
            utf8_hi_ = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                utf8_left_ = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                utf8_left_ = 2;
                if (c == 0xE0) utf8_lo_ = 0xA0;
                if (c == 0xED) utf8_hi_ = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                utf8_left_ = 3;
                if (c == 0xF0) utf8_lo_ = 0x90;
                if (c == 0xF4) utf8_hi_ = 0x8F;
            } else {
                return fail("a byte that is not UTF-8 inside a string");
            }
            state_ = State::Utf8;
            return Step::Consumed;
        case State::Utf8:
            if (c < utf8_lo_ || c > utf8_hi_) return fail("a byte that is not UTF-8 inside a string");
            utf8_lo_ = 0x80;
            utf8_hi_ = 0xBF;
            if (--utf8_left_ == 0) state_ = State::String;
            return Step::Consumed;
        case State::Escape:
            switch (c) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't': state_ = State::String; return Step::Consumed;
                case 'u':
                    state_ = State::Hex;
                    hex_left_ = 4;
                    code_ = 0;
                    low_ = false;
                    return Step::Consumed;
                default: return fail("an invalid escape inside a string");
            }
        case State::Hex: {
            const int value = hex_value(c);
            if (value < 0) return fail("an invalid \\u escape inside a string");
            code_ = (code_ << 4) | static_cast<std::uint32_t>(value);
            if (--hex_left_ > 0) return Step::Consumed;
            const bool high = code_ >= 0xD800 && code_ <= 0xDBFF;
            const bool low = code_ >= 0xDC00 && code_ <= 0xDFFF;
            if (low_ ? !low : low) return fail("a lone surrogate escape inside a string");
            state_ = !low_ && high ? State::LowBackslash : State::String;
            return Step::Consumed;
        }
        case State::LowBackslash:
            if (c != '\\') return fail("a lone surrogate escape inside a string");
            state_ = State::LowU;
            return Step::Consumed;
        case State::LowU:
            if (c != 'u') return fail("a lone surrogate escape inside a string");
            state_ = State::Hex;
            hex_left_ = 4;
            code_ = 0;
            low_ = true;
            return Step::Consumed;

        case State::Minus:
            if (c == '0') {
                state_ = State::Zero;
                return Step::Consumed;
            }
            if (!is_digit(c)) return fail("a number cut short");
            state_ = State::Int;
            return Step::Consumed;
        case State::Zero:
        case State::Int:
        case State::Frac:
            if (is_digit(c) && state_ != State::Zero) return Step::Consumed;
            if (c == '.' && state_ != State::Frac) {
                state_ = State::Dot;
                return Step::Consumed;
            }
            if (c == 'e' || c == 'E') {
                state_ = State::Exp;
                return Step::Consumed;
            }
            return value_done(false);
        case State::Dot:
            if (!is_digit(c)) return fail("a number cut short");
            state_ = State::Frac;
            return Step::Consumed;
        case State::Exp:
            if (c == '+' || c == '-') {
                state_ = State::ExpSign;
                return Step::Consumed;
            }
            [[fallthrough]];
        case State::ExpSign:
            if (!is_digit(c)) return fail("a number cut short");
            state_ = State::ExpInt;
            return Step::Consumed;
        case State::ExpInt:
            if (is_digit(c)) return Step::Consumed;
            return value_done(false);

        case State::Literal: {
            const std::string_view literal = kLiterals[literal_];
            if (c != static_cast<unsigned char>(literal[literal_at_])) return fail("not true, false or null");
            ++literal_at_;
            if (static_cast<std::size_t>(literal_at_) < literal.size()) return Step::Consumed;
            return value_done(true);
        }
    }
    return fail("a value must come here");
}

void TextSplitter::start_run(SplitError::Kind kind, const char* reason, bool silent) {
    run_kind_ = kind;
    reason_ = reason;
    run_silent_ = silent;
}

TextSplitter::Item TextSplitter::end_run() {
    std::size_t end = pos_;
    while (end > head_ && is_space(static_cast<unsigned char>(buffer_[end - 1]))) --end;
    const std::size_t start = head_;
    end = std::min(end, start + max_text_);
    head_ = pos_;
    if (run_silent_ || end == start) return std::nullopt;
    run_silent_ = true;
    std::string message;
    switch (run_kind_) {
        case SplitError::Kind::Garbage: message = "bytes that open no JSON text were dropped"; break;
        case SplitError::Kind::Stale:
            message = fmt::format("a JSON text that stayed open with no new byte for {} ms was dropped",
                                  kOpenTextTimeout.count());
            break;
        default: message = fmt::format("a JSON text that cannot go on was dropped: {}", reason_); break;
    }
    return Item(
        make_unexpected(SplitError{run_kind_, std::move(message), buffer_.substr(start, end - start)}));
}

TextSplitter::Item TextSplitter::bound_run() {
    if (run_silent_) {
        head_ = pos_;
        return std::nullopt;
    }
    if (pos_ - head_ < max_text_) return std::nullopt;
    return end_run();
}

TextSplitter::Item TextSplitter::too_long() const {
    return Item(
        make_unexpected(SplitError{SplitError::Kind::TooLong,
                                   fmt::format("a JSON text longer than {} bytes was dropped", max_text_),
                                   {}}));
}

TextSplitter::Item TextSplitter::finish_text() {
    mode_ = Mode::Between;
    if (discarding_) {
        discarding_ = false;
        head_ = pos_;
        return std::nullopt;
    }
    if (pos_ - head_ > max_text_) {
        head_ = pos_;
        return too_long();
    }
    // A string that was still open at a boundary may have been cut off there, its closing quote
    // being the next text's opening one: what follows it tells.
    if (straddles() && buffer_[head_] == '"') {
        mode_ = Mode::Held;
        held_size_ = pos_ - head_;
        return std::nullopt;
    }
    std::string text = buffer_.substr(head_, pos_ - head_);
    head_ = pos_;
    return Item(std::move(text));
}

TextSplitter::Item TextSplitter::release_held() {
    mode_ = Mode::Between;
    std::string text = buffer_.substr(head_, held_size_);
    head_ = pos_;
    return Item(std::move(text));
}

// The text at head_ was cut off at its first boundary: it goes out on its own, and the bytes after
// the boundary are read afresh.
TextSplitter::Item TextSplitter::cut_at_boundary(SplitError::Kind kind, const char* reason) {
    pos_ = boundary();
    forget_boundaries_before(pos_ + 1);
    mode_ = Mode::Between;
    start_run(kind, reason, false);
    return end_run();
}

// The open text at head_ has had no new byte for kOpenTextTimeout.
TextSplitter::Item TextSplitter::drop_open() {
    if (straddles()) return cut_at_boundary(SplitError::Kind::Stale, "");
    // Over the bound it was reported already, and none of it is held.
    start_run(SplitError::Kind::Stale, "", discarding_);
    discarding_ = false;
    mode_ = Mode::Between;
    return end_run();
}

// The text at head_ can no longer become valid at byte c (not yet consumed).
TextSplitter::Item TextSplitter::on_fail(unsigned char c) {
    const bool in_string = state_ >= State::String && state_ <= State::LowU;
    start_run(SplitError::Kind::Invalid, reason_, discarding_);
    discarding_ = false;
    if (in_string && c >= 0x20) {
        // The string itself is still there (a Latin-1 letter, a stray backslash): it is read to
        // its closing quote, which would otherwise be taken for the start of a text.
        const bool after_backslash = state_ == State::Escape || state_ == State::LowU;
        ++pos_;
        if (!after_backslash && c == '"') {
            mode_ = Mode::Skip;
        } else {
            mode_ = Mode::SkipString;
            escaped_ = !after_backslash && c == '\\';
        }
        return bound_run();
    }
    // A control character in a string says that the text was cut off; anything else ends the
    // text where it stands.
    if (opens_text(c)) {
        mode_ = Mode::Between;
        return end_run();
    }
    ++pos_;
    mode_ = Mode::Skip;
    return bound_run();
}

TextSplitter::Item TextSplitter::scan() {
    while (pos_ < buffer_.size()) {
        const auto c = static_cast<unsigned char>(buffer_[pos_]);
        switch (mode_) {
            case Mode::Between:
                if (is_space(c)) {
                    head_ = ++pos_;
                } else if (opens_text(c)) {
                    mode_ = Mode::Text;
                    state_ = State::Value;
                    depth_ = 0;
                    head_ = pos_;
                } else {
                    head_ = pos_++;
                    mode_ = Mode::Skip;
                    start_run(SplitError::Kind::Garbage, "", false);
                    if (auto item = bound_run()) return item;
                }
                break;

            case Mode::Skip:
                if (opens_text(c)) {
                    mode_ = Mode::Between;
                    if (auto item = end_run()) return item;
                    break;
                }
                ++pos_;
                if (auto item = bound_run()) return item;
                break;

            case Mode::SkipString:
                forget_boundaries_before(pos_);
                if (!boundaries_.empty() && boundaries_.front() == pos_) {
                    // Cut off where a read ended: its closing quote would open the next text.
                    mode_ = Mode::Skip;
                    boundaries_.erase(boundaries_.begin());
                    break;
                }
                ++pos_;
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"')
                    mode_ = Mode::Skip;
                if (auto item = bound_run()) return item;
                break;

            case Mode::Text:
                switch (step(c)) {
                    case Step::Consumed: ++pos_; break;
                    case Step::Again: break;
                    case Step::EndAfter:
                        ++pos_;
                        if (auto item = finish_text()) return item;
                        continue;
                    case Step::EndBefore:
                        if (auto item = finish_text()) return item;
                        continue;
                    case Step::Fail:
                        if (auto item = straddles()
                                            ? cut_at_boundary(SplitError::Kind::Invalid, kCutAtBoundary)
                                            : on_fail(c))
                            return item;
                        continue;
                }
                if (discarding_) {
                    head_ = pos_;
                } else if (pos_ - head_ > max_text_) {
                    // Read on to the text's end so that its inner brackets are not taken for new
                    // texts, but hold none of it.
                    discarding_ = true;
                    head_ = pos_;
                    return too_long();
                }
                break;

            case Mode::Held:
                if (is_space(c)) {
                    ++pos_;
                    break;
                }
                if (opens_text(c)) return release_held();
                if (auto item = cut_at_boundary(SplitError::Kind::Invalid, kCutAtBoundary)) return item;
                break;
        }
    }

    // Everything fed is scanned: a held string with nothing after it stands.
    if (mode_ == Mode::Held) return release_held();
    const bool number_complete =
        state_ == State::Zero || state_ == State::Int || state_ == State::Frac || state_ == State::ExpInt;
    if (mode_ == Mode::Text && ended_ && depth_ == 0 && number_complete) {
        if (auto item = finish_text()) return item;
    }
    if (mode_ == Mode::Skip || mode_ == Mode::SkipString) {
        if (auto item = end_run()) return item;
    }
    return std::nullopt;
}

std::optional<Result<std::string, SplitError>> TextSplitter::next() {
    if (auto item = scan()) return item;
    // Open with no new byte for too long: what is left after it is read afresh.
    while (stale_ && mode_ == Mode::Text) {
        if (auto item = drop_open()) return item;
        if (auto item = scan()) return item;
    }
    if (head_ == buffer_.size()) {
        if (buffer_.capacity() > kKeptCapacity)
            std::string().swap(buffer_);
        else
            buffer_.clear();
        // A boundary at the end stays: the next bytes begin after it.
        const bool at_end = !boundaries_.empty() && boundaries_.back() == head_;
        boundaries_.clear();
        if (at_end) boundaries_.push_back(0);
        head_ = pos_ = 0;
    }
    return std::nullopt;
}

}  // namespace base::json
