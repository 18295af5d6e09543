#include "target_picker.hpp"

#include "base/log.hpp"
#include "nuvikcore/replies.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

namespace {

Bytes target_reply(const std::optional<records::Target>& target) {
    return success_reply([&](records::wire::Writer& w) {
        w.option(target, [&](const records::Target& t) { records::codec::write(w, t); });
    });
}

}  // namespace

void VidraService::show_picker(std::int64_t port) {
    auto done = [this, port](std::optional<records::Target> target) {
        if (target) {
            std::lock_guard lock(mutex_);
            picked_.insert(target->id);
        }
        host().post(port, target_reply(target));
    };
    if (!picker_->supported()) {
        base::log::info(kPickerTarget, "This platform has no capture-target picker");
        host().post(port, target_reply(std::nullopt));
        return;
    }
    if (!picker_->start(done)) {
        base::log::info(kPickerTarget, "A capture-target picker is open already; this one answers none");
        host().post(port, target_reply(std::nullopt));
    }
}

void VidraService::dispose(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    picked_.erase(id);
}

}  // namespace nuvikcore
