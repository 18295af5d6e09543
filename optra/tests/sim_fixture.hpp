#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "optra/hid.hpp"
#include "optra/sim_hid.hpp"

// A simulator with devices added first; the context is created on first use, as in the product.
struct SimFixture {
    std::shared_ptr<optra::sim::SimHidBackend> backend = std::make_shared<optra::sim::SimHidBackend>();
    std::unique_ptr<optra::HidContext> context;

    std::shared_ptr<optra::sim::SimDevice> add(std::string path, std::uint16_t vid, std::uint16_t pid,
                                               std::int32_t interface = -1,
                                               std::optional<std::string> product = std::nullopt) {
        return backend->add_device(
            optra::sim::device_info(std::move(path), vid, pid, interface, std::move(product)));
    }
    optra::HidContext& hid() {
        if (!context) context = optra::HidContext::create(backend);
        return *context;
    }
};

template <class T>
const T& as(const optra::DriverEvent& event) {
    EXPECT_TRUE(std::holds_alternative<T>(event)) << "tag " << optra::event_tag(event);
    static const T fallback{};
    return std::holds_alternative<T>(event) ? std::get<T>(event) : fallback;
}
