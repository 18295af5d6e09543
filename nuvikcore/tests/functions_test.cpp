#include "nuvikcore/functions.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace nuvikcore;

TEST(FunctionTable, HoldsTheIdentifiersWithTheirGaps) {
    std::set<std::int32_t> ids;
    for (const auto& info : kFunctions) ids.insert(info.id);
    const std::set<std::int32_t> expected = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                             14, 15, 18, 20, 21, 23, 24, 25, 28, 29, 30, 31, 32,
                                             33, 35, 36, 39, 43, 48, 50, 52, 53, 54, 62, 66};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(find_function(16), nullptr);
    EXPECT_EQ(find_function(67), nullptr);
}

TEST(FunctionTable, KindsReceiversAndErrorsFollowTheFunctions) {
    for (const auto& info : kFunctions) {
        bool stream = info.id == 1 || info.id == 14 || info.id == 21;
        bool sync = info.id == 52 || info.id == 53;
        EXPECT_EQ(info.kind == CallKind::Stream, stream) << info.name;
        EXPECT_EQ(info.kind == CallKind::Sync, sync) << info.name;
        bool native_error =
            stream || std::set<std::int32_t>{3, 5, 6, 7, 24, 25, 52, 53, 66}.contains(info.id);
        EXPECT_EQ(info.error == ErrorKind::NativeError, native_error) << info.name;
        // An instance method names its type before the dot and carries it as receiver.
        auto dot = info.name.find('.');
        if (info.receiver != OpaqueType::None) {
            EXPECT_EQ(info.name.substr(0, dot), opaque_type_name(info.receiver)) << info.name;
        }
    }
    EXPECT_EQ(find_function(fn::ArSpaceDisplaySetupManager_load)->creates,
              OpaqueType::ArSpaceDisplaySetupManager);
    EXPECT_EQ(find_function(fn::ArSpaceDisplaySetupManager_getAllSetups)->creates,
              OpaqueType::ArDisplaySetupState);
    EXPECT_EQ(find_function(fn::CliArgs_stringify)->receiver, OpaqueType::None);
}

TEST(FunctionTable, TheContentHashIsADigestOfTheTable) {
    static_assert(kContentHash == compute_content_hash());
    EXPECT_NE(kContentHash, 0);
    for (auto type : kOpaqueTypes) EXPECT_EQ(opaque_type_from_name(opaque_type_name(type)), type);
}

}  // namespace
