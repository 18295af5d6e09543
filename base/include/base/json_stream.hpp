#pragma once
// Finds the boundaries of JSON texts in a byte stream that has no other framing: several texts
// that arrive in one read are split, a text that arrives over several reads is joined. It only
// finds boundaries (brackets, strings and their escapes); the texts' values are checked by
// whoever parses them.
//
//     splitter.feed(bytes);
//     while (auto item = splitter.next())
//         if (*item) handle(**item); else report((*item).error().message);
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base::json {

struct SplitError {
    enum class Kind {
        Garbage,     // bytes that cannot start a JSON text; skipped up to the next '{', '[' or '"'
        Mismatched,  // a closing bracket of the wrong kind; the broken text is dropped
        TooLong,     // a text over the size bound; it is read to its end and dropped
    };
    Kind kind;
    std::string message;
    std::string bytes;  // the dropped bytes (Garbage, Mismatched); empty for TooLong
};

class TextSplitter {
public:
    static constexpr std::size_t kDefaultMaxText = std::size_t{1} << 20;

    explicit TextSplitter(std::size_t max_text = kDefaultMaxText);

    // Appends received bytes; call next() until it returns nothing.
    void feed(std::string_view bytes);

    // The next complete top-level text (objects, arrays, strings such as "Exit", true, false,
    // null, numbers; a number ends at the next whitespace or text), an error about bytes that
    // were dropped, or nothing while the rest is incomplete. Whitespace between texts is skipped.
    std::optional<Result<std::string, SplitError>> next();

    // Bytes held for a text not yet complete.
    std::size_t buffered() const { return buffer_.size() - head_; }
    // Forgets everything held, e.g. when the connection is replaced.
    void reset();

private:
    enum class Mode { Between, Structure, String, Scalar, Skipping };

    void drop_until(std::size_t position);
    std::string take_text(std::size_t end);
    SplitError fail(SplitError::Kind kind, std::string message, std::string bytes = {});

    std::size_t max_text_;
    std::string buffer_;
    std::size_t head_ = 0;  // first byte still held
    std::size_t pos_ = 0;   // next byte to scan
    Mode mode_ = Mode::Between;
    std::string brackets_;  // open brackets of the current text
    bool in_string_ = false;
    bool escaped_ = false;
    bool discarding_ = false;  // the current text went over the bound: scan it, keep nothing
};

}  // namespace base::json
