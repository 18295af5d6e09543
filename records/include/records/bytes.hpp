#pragma once
// The bytes of the bridge: little-endian numbers, no alignment or padding, length-prefixed UTF-8
// strings, counted lists. The app and the library both read and write them; readers never trust
// a count.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jsonio/utf8.hpp"

namespace records::wire {

static_assert(std::endian::native == std::endian::little, "the wire is little-endian and so are our targets");

class DecodeError : public std::runtime_error {
  public:
    enum class Kind { Truncated, MalformedUtf8, BadCount, IndexOutOfRange, UnknownTag };
    DecodeError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

    // An unknown sum-type tag: an "unimplemented" error without a message of its own.
    static DecodeError unknown_tag() { return {Kind::UnknownTag, "UnimplementedError"}; }
    static DecodeError index_out_of_range(std::int32_t index, std::int32_t size) {
        return {Kind::IndexOutOfRange, "RangeError (index): Invalid value: Not in inclusive range 0.." +
                                           std::to_string(size - 1) + ": " + std::to_string(index)};
    }

  private:
    Kind kind_;
};

class EncodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a writer puts its bytes: a vector here, the library's own buffer on the app side.
class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void append(const std::uint8_t* bytes, std::size_t count) = 0;
};

class VectorSink final : public ByteSink {
  public:
    void append(const std::uint8_t* bytes, std::size_t count) override {
        if (count == 0) return;
        // resize and copy rather than insert: GCC 12 at -O3 reports a false overflow for insert.
        auto old = bytes_.size();
        bytes_.resize(old + count);
        std::memcpy(bytes_.data() + old, bytes, count);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

class Writer {
  public:
    explicit Writer(ByteSink& sink) : sink_(sink) {}

    void boolean(bool value) { u8(value ? 1 : 0); }
    void u8(std::uint8_t value) { sink_.append(&value, 1); }
    void u16(std::uint16_t value) { raw(value); }
    void i32(std::int32_t value) { raw(value); }
    void u32(std::uint32_t value) { raw(value); }
    void u64(std::uint64_t value) { raw(value); }
    void i64(std::int64_t value) { raw(value); }
    void f32(float value) { raw(value); }
    void f64(double value) { raw(value); }

    void string(std::string_view text) {
        if (!jsonio::is_utf8(text)) throw EncodeError("String is not valid UTF-8");
        u32(checked_count(text.size()));
        sink_.append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    void bytes(std::span<const std::uint8_t> data) {
        u32(checked_count(data.size()));
        sink_.append(data.data(), data.size());
    }
    void count(std::size_t n) { i32(static_cast<std::int32_t>(checked_count(n))); }
    void u32_list(std::span<const std::uint32_t> values) {
        count(values.size());
        for (auto v : values) u32(v);
    }
    void f32_list(std::span<const float> values) {
        count(values.size());
        for (auto v : values) f32(v);
    }
    template <class T, class F>
    void option(const std::optional<T>& value, F&& write) {
        boolean(value.has_value());
        if (value) write(*value);
    }
    template <class Range, class F>
    void list(const Range& items, F&& write) {
        count(std::size(items));
        for (const auto& item : items) write(item);
    }
    // A plain enumeration or a sum type's tag: the index in declaration order.
    void index(std::int32_t value) { i32(value); }

  private:
    template <class T>
    void raw(T value) {
        std::uint8_t buffer[sizeof(T)];
        std::memcpy(buffer, &value, sizeof(T));
        sink_.append(buffer, sizeof(T));
    }
    static std::uint32_t checked_count(std::size_t n) {
        if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            throw EncodeError("too many bytes or items for one count");
        return static_cast<std::uint32_t>(n);
    }

    ByteSink& sink_;
};

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // While one lives, strings are taken as they came, without the UTF-8 check: for a caller
    // that refuses a bad text on its own terms instead of failing the whole message.
    class UncheckedStrings {
      public:
        explicit UncheckedStrings(Reader& reader) : reader_(reader), was_(reader.check_strings_) {
            reader.check_strings_ = false;
        }
        ~UncheckedStrings() { reader_.check_strings_ = was_; }
        UncheckedStrings(const UncheckedStrings&) = delete;
        UncheckedStrings& operator=(const UncheckedStrings&) = delete;

      private:
        Reader& reader_;
        bool was_;
    };

    std::size_t position() const { return position_; }
    std::size_t remaining() const { return bytes_.size() - position_; }

    bool boolean() { return u8() != 0; }
    std::uint8_t u8() { return raw<std::uint8_t>(); }
    std::uint16_t u16() { return raw<std::uint16_t>(); }
    std::int32_t i32() { return raw<std::int32_t>(); }
    std::uint32_t u32() { return raw<std::uint32_t>(); }
    std::uint64_t u64() { return raw<std::uint64_t>(); }
    std::int64_t i64() { return raw<std::int64_t>(); }
    float f32() { return raw<float>(); }
    double f64() { return raw<double>(); }

    std::string string() {
        auto n = count(1);
        std::string text(reinterpret_cast<const char*>(take(n)), n);
        if (check_strings_ && !jsonio::is_utf8(text))
            throw DecodeError(DecodeError::Kind::MalformedUtf8,
                              "FormatException: Malformed UTF-8 in a String");
        return text;
    }
    std::vector<std::uint8_t> bytes() {
        auto n = count(1);
        const std::uint8_t* p = take(n);
        return {p, p + n};
    }
    std::vector<std::uint32_t> u32_list() {
        auto n = count(4);
        std::vector<std::uint32_t> values(n);
        for (auto& v : values) v = u32();
        return values;
    }
    std::vector<float> f32_list() {
        auto n = count(4);
        std::vector<float> values(n);
        for (auto& v : values) v = f32();
        return values;
    }
    template <class F>
    auto option(F&& read) -> std::optional<decltype(read())> {
        if (!boolean()) return std::nullopt;
        return read();
    }
    template <class F>
    auto list(F&& read, std::size_t min_item_size = 1) -> std::vector<decltype(read())> {
        auto n = count(min_item_size);
        std::vector<decltype(read())> items;
        items.reserve(n);
        for (std::size_t i = 0; i < n; ++i) items.push_back(read());
        return items;
    }
    // A plain enumeration index, checked against the number of members.
    std::int32_t enumeration(std::int32_t members) {
        auto value = i32();
        if (value < 0 || value >= members) throw DecodeError::index_out_of_range(value, members);
        return value;
    }

    // A count, refused when negative or when the bytes left cannot hold that many items.
    std::size_t count(std::size_t min_item_size) {
        auto n = i32();
        if (n < 0) throw DecodeError(DecodeError::Kind::BadCount, "negative count " + std::to_string(n));
        auto items = static_cast<std::size_t>(n);
        if (min_item_size > 0 && items > remaining() / min_item_size)
            throw DecodeError(DecodeError::Kind::Truncated,
                              "count " + std::to_string(n) + " runs past the end of the message");
        return items;
    }

  private:
    const std::uint8_t* take(std::size_t n) {
        if (n > remaining())
            throw DecodeError(DecodeError::Kind::Truncated,
                              "message ends after " + std::to_string(bytes_.size()) + " bytes, " +
                                  std::to_string(n) + " more expected at " + std::to_string(position_));
        const std::uint8_t* p = bytes_.data() + position_;
        position_ += n;
        return p;
    }
    template <class T>
    T raw() {
        T value;
        std::memcpy(&value, take(sizeof(T)), sizeof(T));
        return value;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool check_strings_ = true;
};

}  // namespace records::wire
