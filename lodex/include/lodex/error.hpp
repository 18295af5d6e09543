#pragma once
// The error of every fallible operation of the persisted-resource library.
#include <string>
#include <string_view>
#include <system_error>

namespace lodex {

// An error carried inside PersistentResourceError: its own text and its debug form.
struct InnerError {
    std::string text;
    std::string debug;
};

// The operating system's error, shown as "No such file or directory (os error 2)".
InnerError io_error(const std::error_code& code);

class PersistentResourceError {
  public:
    enum class Kind { Filesystem, Encoding, JsonDeserialization, JsonSerialization };

    PersistentResourceError(Kind kind, InnerError inner) : kind_(kind), inner_(std::move(inner)) {}

    static PersistentResourceError filesystem(const std::error_code& code) {
        return {Kind::Filesystem, io_error(code)};
    }

    Kind kind() const { return kind_; }
    // The carried error's own text, nothing added.
    const std::string& text() const { return inner_.text; }
    // The variant's name with the carried error's debug form in parentheses.
    std::string debug() const;

    bool is_deserialization() const { return kind_ == Kind::Encoding || kind_ == Kind::JsonDeserialization; }

  private:
    Kind kind_;
    InnerError inner_;
};

std::string_view kind_name(PersistentResourceError::Kind kind);

}  // namespace lodex
