#pragma once
// A reference-counted handle of a library object. Each NativeHandle value shares one strong
// count of the object; the last copy to go gives it back through the type's decrement entry.
#include <cstdint>
#include <memory>

#include "nuvikcore/abi.h"
#include "nuvikcore/functions.hpp"

namespace nuvik_native {

// The entries of one opaque type, bound on its first handle.
struct HandleType {
    nuvikcore::OpaqueType type;
    NvStrongCountFn increment;
    NvStrongCountFn decrement;
};

class NativeHandle {
  public:
    NativeHandle() = default;

    // Takes over the one strong count that a reply handed to the app.
    static NativeHandle adopt(std::shared_ptr<const HandleType> type, std::uint64_t address,
                              std::int32_t external_size) {
        NativeHandle handle;
        handle.core_ = std::make_shared<Core>(std::move(type), address, external_size);
        return handle;
    }

    explicit operator bool() const { return static_cast<bool>(core_); }
    std::uint64_t address() const { return core_ ? core_->address : 0; }
    // Bytes of library memory the object keeps alive, as the library reports it.
    std::int32_t external_size() const { return core_ ? core_->external_size : 0; }
    nuvikcore::OpaqueType type() const { return core_ ? core_->type->type : nuvikcore::OpaqueType::None; }
    long use_count() const { return core_.use_count(); }

    // A count for the library to own while it handles one call with this handle as argument.
    void lend() const {
        if (core_) core_->type->increment(static_cast<std::uintptr_t>(core_->address));
    }

    // Gives back a count lent for a call that was never made.
    void give_back() const {
        if (core_) core_->type->decrement(static_cast<std::uintptr_t>(core_->address));
    }

    bool operator==(const NativeHandle& other) const {
        return address() == other.address() && type() == other.type();
    }

  private:
    struct Core {
        Core(std::shared_ptr<const HandleType> t, std::uint64_t a, std::int32_t s)
            : type(std::move(t)), address(a), external_size(s) {}
        ~Core() { type->decrement(static_cast<std::uintptr_t>(address)); }
        Core(const Core&) = delete;
        Core& operator=(const Core&) = delete;

        std::shared_ptr<const HandleType> type;
        std::uint64_t address;
        std::int32_t external_size;
    };

    std::shared_ptr<Core> core_;
};

}  // namespace nuvik_native
