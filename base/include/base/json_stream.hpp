#pragma once
// Finds the boundaries of JSON texts in a byte stream that has no other framing: several texts
// that arrive in one read are split, a text that arrives over several reads is joined. It reads
// the JSON grammar as the bytes come, so it knows at once when the bytes held can no longer
// become one valid text (a value where a comma or a closing bracket must come, a byte that no
// text may hold, nesting deeper than the reader allows): those bytes go out as one error, and
// reading starts afresh at the next byte that can open a text. A broken text costs only itself.
//
// The grammar alone cannot tell where a text cut off inside a string ends: the next text's
// opening quote closes the string, and from there every quote would be read inverted. There the
// pauses between reads decide. A read boundary is where the reader found nothing more waiting
// (end_of_data()); a sender that writes each text whole puts one between its texts. A text that
// was still open at a boundary and turns out broken after it was cut off there: it goes out as
// an error on its own and reading starts afresh at the boundary's first byte (and so on, at each
// later boundary inside what is held). A top-level string that ends after a boundary is judged
// by what follows it in the bytes at hand: bytes that can open no text say it was cut off at the
// boundary. A bad string being skipped ends at a boundary. So when texts come in writes of their
// own a cut text costs only itself. When one read takes in the cut text and texts after it,
// those are read with their quotes inverted and may all be lost ({"ShowPopup":"a"Ping""Ping"
// loses both Pings); the next read boundary ends the inversion. (The local socket's own writers
// never put a text after a cut one: base/local_socket.hpp.)
//
// A text cut off may also stay open for good, holding every text after it as its own content
// (after "[" or {"a":, "Ping" is a valid next value). So a text that stays open with no new
// byte for kOpenTextTimeout is dropped (end_of_data(now)): when it reaches past a read
// boundary, only up to the first one, and the bytes after it are read afresh. A broken text so
// holds the texts written after it for at most that long, and those that came in writes of
// their own come out whole after it.
//
// Its state is a few bytes, a bit per open bracket and the read boundaries inside what it holds
// (the newest kMaxBoundaries); the bytes it holds never pass the text bound by more than one
// fed piece.
//
//     splitter.feed(bytes);
//     while (auto item = splitter.next())
//         if (*item) handle(**item); else report((*item).error());
//     ...
//     splitter.end_of_data(Clock::now());  // the last read found nothing more waiting
//     while (auto item = splitter.next()) ...
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace base::json {

// The JSON reader's own nesting limit (jsonio refuses the 128th level).
inline constexpr int kMaxDepth = 127;

// How long a text may stay open with no new byte before it is dropped. A live writer hands a
// text to the socket in one write, so its bytes come within a moment of each other; a second
// without one is a writer that broke off, and a command behind its text waits no longer.
inline constexpr std::chrono::milliseconds kOpenTextTimeout{1000};

struct SplitError {
    enum class Kind {
        Garbage,  // bytes that open no JSON text, up to the next byte that can
        Invalid,  // a text that can no longer become valid, with what followed up to the next byte
                  // that can open a text
        TooLong,  // a text over the size bound; read on to its end (or its fault), none of it kept
        Stale,    // a text that stayed open with no new byte for kOpenTextTimeout
    };
    Kind kind;
    std::string message;  // what was wrong, without the bytes
    std::string bytes;    // the dropped bytes, at most the text bound; empty for TooLong
};

class TextSplitter {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kDefaultMaxText = std::size_t{1} << 20;
    // Read boundaries kept inside what is held; past them the oldest are forgotten.
    static constexpr std::size_t kMaxBoundaries = 64;

    explicit TextSplitter(std::size_t max_text = kDefaultMaxText);

    // Appends received bytes; call next() until it returns nothing.
    void feed(std::string_view bytes);

    // The next complete top-level text (objects, arrays, strings such as "Exit", true, false,
    // null, numbers), an error about bytes that were dropped, or nothing while the rest may
    // still become a text. Whitespace between texts is skipped. A text ends as soon as nothing
    // can extend it; only a number can always go on, so a number at the end of the bytes waits
    // for the next byte or for end_of_data(). Bad bytes at the end of what was fed are reported
    // at once; the rest of the same bad run, fed later, is dropped without a second report.
    std::optional<Result<std::string, SplitError>> next();

    // Nothing more is waiting to be read: a number at the end is complete as it stands, and the
    // bytes fed next begin after a read boundary. Call next() after it. Feeding more bytes takes
    // the number's end back.
    void end_of_data();
    // The same, at `now` by the reader's clock. The first such call after bytes were fed starts
    // the quiet; one kOpenTextTimeout or more after it, an open text is dropped (Stale) until
    // more bytes are fed.
    void end_of_data(Clock::time_point now);

    // Bytes held for a text not yet complete.
    std::size_t buffered() const { return buffer_.size() - head_; }
    // Forgets everything held, e.g. when the connection is replaced.
    void reset();

  private:
    enum class Mode : std::uint8_t {
        Between,     // no text open; whitespace is skipped
        Text,        // inside a text
        Skip,        // inside a bad run, up to the next byte that can open a text
        SkipString,  // inside a bad string, up to its closing quote
        Held,        // after a top-level string that ended after a boundary, until what follows
                     // it shows whether it was cut off there
    };
    // Where in the grammar the next byte of a text falls.
    enum class State : std::uint8_t {
        // between tokens
        Value,
        ValueOrClose,
        KeyOrClose,
        Key,
        Colon,
        CommaOrClose,
        // inside a string
        String,
        Utf8,
        Escape,
        Hex,
        LowBackslash,
        LowU,
        // inside a number
        Minus,
        Zero,
        Int,
        Dot,
        Frac,
        Exp,
        ExpSign,
        ExpInt,
        // inside true, false or null
        Literal,
    };
    enum class Step : std::uint8_t { Consumed, Again, EndAfter, EndBefore, Fail };
    using Item = std::optional<Result<std::string, SplitError>>;

    Step step(unsigned char c);
    Step structure(unsigned char c);
    Step start_value(unsigned char c);
    Step close(unsigned char c);
    Step value_done(bool consumed);
    Step fail(const char* reason);
    bool top_is_object() const;

    Item scan();
    Item on_fail(unsigned char c);
    Item end_run();
    Item bound_run();
    Item finish_text();
    Item release_held();
    Item cut_at_boundary(SplitError::Kind kind, const char* reason);
    Item drop_open();
    // The first read boundary inside the bytes held, after head_; kNone when there is none.
    std::size_t boundary() const;
    void forget_boundaries_before(std::size_t at);
    bool straddles() const {
        const std::size_t at = boundary();
        return at != kNone && at <= pos_;
    }
    Item too_long() const;
    void start_run(SplitError::Kind kind, const char* reason, bool silent);

    std::size_t max_text_;
    std::string buffer_;
    std::size_t head_ = 0;  // first byte still held
    std::size_t pos_ = 0;   // next byte to scan
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> boundaries_;  // read boundaries at or after head_, oldest first
    std::size_t held_size_ = 0;            // Held: the string's size, from head_
    Mode mode_ = Mode::Between;
    State state_ = State::Value;
    int depth_ = 0;
    std::uint64_t objects_[2] = {0, 0};  // per open level: set when it is an object
    bool key_ = false;                   // the string being read is an object key
    bool low_ = false;                   // the \u escape being read is the low half of a pair
    std::uint8_t hex_left_ = 0;
    std::uint32_t code_ = 0;
    std::uint8_t utf8_left_ = 0;
    std::uint8_t utf8_lo_ = 0x80, utf8_hi_ = 0xBF;  // allowed range of the next continuation byte
    std::uint8_t literal_ = 0, literal_at_ = 0;
    bool escaped_ = false;     // SkipString: the last byte was a backslash
    bool discarding_ = false;  // the current text went over the bound: scan it, keep nothing
    bool run_silent_ = false;  // the current bad run was reported already, or is part of a dropped text
    SplitError::Kind run_kind_ = SplitError::Kind::Garbage;
    const char* reason_ = "";
    bool ended_ = false;                            // end_of_data() since the last feed
    std::optional<Clock::time_point> quiet_since_;  // the first timed end_of_data() since a feed
    bool stale_ = false;                            // the quiet has lasted kOpenTextTimeout
};

}  // namespace base::json
