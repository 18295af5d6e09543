// Decoding one sensor report per family.
#include <benchmark/benchmark.h>

#include "nreal_light/nreal_light.hpp"
#include "packets.hpp"
#include "rayneo/rayneo.hpp"
#include "remote/remote.hpp"
#include "rokid/rokid.hpp"
#include "viture/viture.hpp"
#include "xreal_air/xreal_air.hpp"
#include "xreal_one/xreal_one.hpp"

namespace {

void BM_XrealAirSample(benchmark::State& state) {
    const auto report = packets::xreal_sample(123456789, 1, 256, 300, -200, 100, 1, 8192, 10, 8000, -20);
    optra::xreal_air::ImuBiases biases;
    for (auto _ : state) benchmark::DoNotOptimize(optra::xreal_air::decode_imu_sample(report, biases));
}
BENCHMARK(BM_XrealAirSample);

void BM_XrealOnePacket(benchmark::State& state) {
    const auto packet = packets::xreal_one_packet(123456789, 0.1F, 0.2F, 0.3F, 0.5F, 9.7F, 0.2F);
    optra::xreal_one::PacketStream stream;
    for (auto _ : state) {
        stream.append(packet);
        benchmark::DoNotOptimize(stream.next());
    }
}
BENCHMARK(BM_XrealOnePacket);

void BM_RokidCombined(benchmark::State& state) {
    const auto report = packets::Buf(64).u8(0, 0x11).u64(1, 5000).f32(9, 1).f32(13, 2).f32(17, 9.8F).take();
    optra::rokid::ReportDecoder decoder;
    for (auto _ : state) {
        decoder.feed(report);
        benchmark::DoNotOptimize(decoder.pop());
    }
}
BENCHMARK(BM_RokidCombined);

void BM_VitureQuaternion(benchmark::State& state) {
    const auto report = packets::viture_report(
        0x0101, packets::Buf(36).f32be(20, 0.1F).f32be(24, 0.2F).f32be(28, 0.3F).f32be(32, 0.9F).take());
    for (auto _ : state) {
        auto response = optra::viture::parse_response(report);
        benchmark::DoNotOptimize(optra::viture::orientation_from_payload(response->payload));
    }
}
BENCHMARK(BM_VitureQuaternion);

void BM_VitureEuler(benchmark::State& state) {
    const auto report =
        packets::viture_report(0x0101, packets::Buf(12).f32be(0, 10).f32be(4, 20).f32be(8, 30).take());
    for (auto _ : state) {
        auto response = optra::viture::parse_response(report);
        benchmark::DoNotOptimize(optra::viture::orientation_from_payload(response->payload));
    }
}
BENCHMARK(BM_VitureEuler);

void BM_NrealLightImu(benchmark::State& state) {
    const auto report = packets::nreal_imu(123456789, 1, 16, 300, -200, 100, 1, 8192, 10, 8000, -20);
    optra::nreal_light::Biases biases;
    for (auto _ : state) benchmark::DoNotOptimize(optra::nreal_light::decode_imu_report(report, biases));
}
BENCHMARK(BM_NrealLightImu);

void BM_RayNeoReportAndFilters(benchmark::State& state) {
    const auto report = packets::rayneo_report(64, 0.1F, 0.2F, 9.8F, 1, 2, 3, 10, 20, 30);
    optra::rayneo::RayNeoFilterState filters;
    std::uint64_t t = 0;
    for (auto _ : state) {
        auto sample = optra::rayneo::decode_sensor_report(report);
        t += 1000;
        filters.filter_accel(sample->accel, t);
        filters.filter_gyro(sample->gyro, t);
        benchmark::DoNotOptimize(filters.accel_output());
    }
}
BENCHMARK(BM_RayNeoReportAndFilters);

void BM_RemoteRecord(benchmark::State& state) {
    const auto record = packets::Buf(16).f32(0, 0.1F).f32(4, 0.2F).f32(8, 0.3F).f32(12, 0.9F).take();
    optra::remote::RecordBuffer buffer;
    for (auto _ : state) {
        buffer.append(record);
        benchmark::DoNotOptimize(buffer.take_newest());
    }
}
BENCHMARK(BM_RemoteRecord);

}  // namespace
