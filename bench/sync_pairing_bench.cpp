// A whole pairing on one thread, both sides, without network (goal: under 2 ms), beside its two
// stages alone: the SPAKE2 exchange and the Noise XXpsk0 handshake.

#include <benchmark/benchmark.h>

#include "sync_protocol/noise/handshake_state.h"
#include "sync_protocol/pairing/pairing_handshake.h"
#include "sync_protocol/pairing/spake2.h"
#include "sync_protocol/protocol_constants.h"

namespace {

using namespace qm::sync_protocol;

qm::noise::Key key_of(std::uint8_t value) {
  qm::noise::Key key{};
  key.fill(value);
  return key;
}

const DeviceInfo kPhone{"phone", "Phone", DeviceKind::Mobile, "Android", "endpoint-phone", {}, {}};
const DeviceInfo kDesk{"desk", "Desk", DeviceKind::Computer, "Linux", "endpoint-desk", {}, {}};

void whole_pairing_both_sides(benchmark::State& state) {
  const PairingSecret secret{PairingSecret::Code{"123456"}};
  for (auto _ : state) {
    auto joining = start_joining(secret, key_of(1), kPhone);
    PairingState offerer = start_offering(secret, key_of(2), kDesk);
    auto second = std::get<PairingStep::Send>(pairing_step(offerer, joining->message).outcome).message;
    auto third = std::get<PairingStep::Send>(pairing_step(joining->state, second).outcome).message;
    auto fourth = std::get<PairingStep::Send>(pairing_step(offerer, third).outcome).message;
    auto fifth = std::get<PairingStep::FinishedWithReply>(pairing_step(joining->state, fourth).outcome).message;
    benchmark::DoNotOptimize(pairing_step(offerer, fifth));
  }
}
BENCHMARK(whole_pairing_both_sides)->Unit(benchmark::kMicrosecond);

void spake2_both_sides(benchmark::State& state) {
  const auto password = qm::as_bytes("code:123456");
  const auto label = qm::as_bytes(kPairingLabel);
  for (auto _ : state) {
    auto one = Spake2::start(password, label, qm::noise::system_random);
    auto two = Spake2::start(password, label, qm::noise::system_random);
    benchmark::DoNotOptimize(one->finish(two->message()));
    benchmark::DoNotOptimize(two->finish(one->message()));
  }
}
BENCHMARK(spake2_both_sides)->Unit(benchmark::kMicrosecond);

void noise_xxpsk0_both_sides(benchmark::State& state) {
  for (auto _ : state) {
    qm::noise::HandshakeSetup joiner{.pattern = qm::noise::Pattern::XXpsk0, .initiator = true,
                                     .local_private = key_of(1), .prologue = qm::as_bytes(kPairingLabel),
                                     .psk = key_of(3)};
    qm::noise::HandshakeSetup offerer = joiner;
    offerer.initiator = false;
    offerer.local_private = key_of(2);
    auto i = qm::noise::HandshakeState::create(std::move(joiner));
    auto r = qm::noise::HandshakeState::create(std::move(offerer));
    r->read_message(*i->write_message({}));
    i->read_message(*r->write_message(qm::as_bytes("{}")));
    benchmark::DoNotOptimize(r->read_message(*i->write_message(qm::as_bytes("{}"))));
  }
}
BENCHMARK(noise_xxpsk0_both_sides)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
