#pragma once
// The table of bridge functions, compiled into both the app and the library, and the content
// hash derived from it: a library built from another table reports another hash and is refused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace nuvikcore {

// Version of the framing and codec rules that the table does not spell out; bump it with them.
inline constexpr std::string_view kWireRevision = "frame=1;codec=le-nopad;handle=addr64+size32";

enum class CallKind : std::uint8_t { Async, Sync, Stream };
enum class ErrorKind : std::uint8_t { Plain, NativeError };

// The opaque library types (the rows of nuvikcore/opaque_types.def); `None` means "no handle".
enum class OpaqueType : std::uint8_t {
    None,
#define NV_OPAQUE_TYPE(Type) Type,
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
};

// The array names its type: mingw's g++ puts a deduced inline constexpr array in writable data
// in some files and read-only data in others, and its linker then takes them for two definitions.
inline constexpr std::size_t kOpaqueTypeCount = 0
#define NV_OPAQUE_TYPE(Type) +1  // NOLINT(bugprone-macro-parentheses): a term of the count
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
    ;
inline constexpr std::array<OpaqueType, kOpaqueTypeCount> kOpaqueTypes = {
#define NV_OPAQUE_TYPE(Type) OpaqueType::Type,
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
};

constexpr std::string_view opaque_type_name(OpaqueType type) {
    switch (type) {
        case OpaqueType::None: return "None";
#define NV_OPAQUE_TYPE(Type) \
    case OpaqueType::Type:   \
        return #Type;
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
    }
    return "?";
}

constexpr std::optional<OpaqueType> opaque_type_from_name(std::string_view name) {
    for (OpaqueType type : kOpaqueTypes)
        if (opaque_type_name(type) == name) return type;
    return std::nullopt;
}

constexpr std::string_view call_kind_name(CallKind kind) {
    switch (kind) {
        case CallKind::Async: return "Async";
        case CallKind::Sync: return "Sync";
        case CallKind::Stream: return "Stream";
    }
    return "?";
}

constexpr std::string_view error_kind_name(ErrorKind kind) {
    return kind == ErrorKind::NativeError ? "NativeError" : "Plain";
}

struct FunctionInfo {
    std::int32_t id;
    std::string_view name;
    CallKind kind;
    OpaqueType receiver;
    OpaqueType creates;
    ErrorKind error;
    std::string_view arguments;
    std::string_view result;
};

inline constexpr FunctionInfo kFunctions[] = {
#define NV_FUNCTION(id, name, kind, receiver, creates, error, arguments, result)                       \
    FunctionInfo{                                                                                      \
        id,        name,  CallKind::kind, OpaqueType::receiver, OpaqueType::creates, ErrorKind::error, \
        arguments, result},
#include "nuvikcore/functions.def"
#undef NV_FUNCTION
};

// Identifiers by name, for the code on either side.
namespace fn {
enum : std::int32_t {
    ArBridgeService_fusionEvents = 1,
    ArBridgeService_newInstance = 2,
    ArBridgeService_resetCalibration = 3,
    ArBridgeService_startArDriver = 4,
    ArBridgeService_startCalibration = 5,
    ArBridgeService_stopArDriver = 6,
    ArBridgeService_stopCalibration = 7,
    ArSpaceDisplaySetupManager_getAllSetups = 8,
    ArSpaceDisplaySetupManager_getRenderingWindows = 9,
    ArSpaceDisplaySetupManager_load = 10,
    ArSpaceDisplaySetupManager_removeSetup = 11,
    GlassesService_getConnectedDevices = 12,
    GlassesService_newInstance = 13,
    GlassesService_setListener = 14,
    VidraService_disposeTarget = 15,
    VidraService_newInstance = 18,
    VidraService_showTargetPicker = 20,
    SocketService_clientMessages = 21,
    SocketService_newInstance = 23,
    SocketService_sendEvent = 24,
    SocketService_startServer = 25,
    VirtualDisplay_addVirtualDisplay = 28,
    VirtualDisplay_checkDriverInstalled = 29,
    VirtualDisplay_getVirtualDisplayIds = 30,
    VirtualDisplay_newInstance = 31,
    VirtualDisplay_removeAllVirtualDisplays = 32,
    VirtualDisplay_removeVirtualDisplay = 33,
    ArDevice_remoteDevice = 35,
    ArDevice_virtualDevice = 36,
    CliArgs_stringify = 39,
    CommonMonitorHandler_getRenderingWindows = 43,
    getLogPath = 48,
    hasAccessibilityPermission = 50,
    ImmersiveAsset_fromJson = 52,
    ImmersiveAsset_toJson = 53,
    initApp = 54,
    requestAccessibilityPermission = 62,
    runAsAdmin = 66,
};
}  // namespace fn

constexpr const FunctionInfo* find_function(std::int32_t id) {
    for (const FunctionInfo& info : kFunctions)
        if (info.id == id) return &info;
    return nullptr;
}

namespace detail {

struct Fnv1a {
    std::uint32_t state = 2166136261u;
    constexpr void add(std::string_view text) {
        for (char c : text) {
            state ^= static_cast<std::uint8_t>(c);
            state *= 16777619u;
        }
    }
    constexpr void add(std::int32_t value) {
        char digits[12] = {};
        std::size_t n = 0;
        bool negative = value < 0;
        std::int64_t v = value;
        if (negative) v = -v;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        if (negative) add("-");
        while (n > 0) add(std::string_view(&digits[--n], 1));
    }
};

}  // namespace detail

// The digest of the whole table (every column of every row), the opaque type names and the
// wire revision, as a signed 32-bit value, the form the library's hash entry returns.
constexpr std::int32_t compute_content_hash() {
    detail::Fnv1a hash;
    hash.add(kWireRevision);
    hash.add("\n");
    for (OpaqueType type : kOpaqueTypes) {
        hash.add(opaque_type_name(type));
        hash.add(";");
    }
    hash.add("\n");
    for (const FunctionInfo& info : kFunctions) {
        hash.add(info.id);
        hash.add("|");
        hash.add(info.name);
        hash.add("|");
        hash.add(call_kind_name(info.kind));
        hash.add("|");
        hash.add(opaque_type_name(info.receiver));
        hash.add("|");
        hash.add(opaque_type_name(info.creates));
        hash.add("|");
        hash.add(error_kind_name(info.error));
        hash.add("|");
        hash.add(info.arguments);
        hash.add("|");
        hash.add(info.result);
        hash.add("\n");
    }
    return static_cast<std::int32_t>(hash.state);
}

inline constexpr std::int32_t kContentHash = compute_content_hash();

namespace detail {
constexpr bool table_is_sound() {
    std::int32_t previous = 0;
    for (const FunctionInfo& info : kFunctions) {
        if (info.id <= previous) return false;  // ascending, no repeats
        previous = info.id;
        if (info.kind == CallKind::Stream && info.error != ErrorKind::NativeError) return false;
    }
    return true;
}
}  // namespace detail
static_assert(detail::table_is_sound(), "function identifiers must ascend without repeats");
static_assert(std::size(kFunctions) == 38);

}  // namespace nuvikcore
