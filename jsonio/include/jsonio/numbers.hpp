#pragma once
// Number texts of the JSON writer and of the diagnostic text form.
#include <string>

namespace jsonio {

// Shortest text that reads back to the same value at the value's own width. Plain notation
// while the decimal exponent of the first digit lies in [-6, 12] (float) or [-5, 15] (double),
// with ".0" on whole values; otherwise "d.ddde+N" / "d.ddde-N". NaN and infinities give "null".
void append_json(std::string& out, float value);
void append_json(std::string& out, double value);

// Diagnostic form: shortest digits, plain for magnitudes in [1e-4, 1e16) with ".0" on whole
// values, otherwise "d.dddeN" (no '+', no leading zeros); "NaN", "inf", "-inf".
void append_text(std::string& out, float value);
void append_text(std::string& out, double value);

// Shortest digits always in plain notation, ".0" on whole values ("100000000000000000000.0",
// "0.00000015"); the form fault texts quote numbers in.
void append_plain(std::string& out, double value);

inline std::string json_number(float v) {
    std::string s;
    append_json(s, v);
    return s;
}
inline std::string json_number(double v) {
    std::string s;
    append_json(s, v);
    return s;
}
inline std::string text_number(float v) {
    std::string s;
    append_text(s, v);
    return s;
}
inline std::string text_number(double v) {
    std::string s;
    append_text(s, v);
    return s;
}

}  // namespace jsonio
