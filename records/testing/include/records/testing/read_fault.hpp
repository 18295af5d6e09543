#pragma once
// What reading a record's JSON text says: "ok", or the reader's message, for tests that compare
// a fault's text.
#include <string>
#include <string_view>

#include "jsonio/jsonio.hpp"

namespace records::samples {

template <class Record>
std::string read_fault(std::string_view text) {
    auto r = jsonio::from_json<Record>(text);
    return r ? std::string("ok") : r.error().message;
}

}  // namespace records::samples
