#include "ar_bridge/calibration_data.hpp"

namespace ar_bridge {

std::string model_key(std::string_view model_name) {
    std::string key(model_name);
    for (char& c : key) {
        if (c == ' ')
            c = '_';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

std::string calibration_resource_name(std::string_view model_name) {
    return "calibration_data_" + model_key(model_name);
}

}  // namespace ar_bridge
