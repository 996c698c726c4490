// The session's costs: one IK handshake, both sides (goal: under 0.5 ms), and a 32 MiB message
// written as 513 frames and read back, beside ChaCha20-Poly1305 over the same bytes in one call
// (goal: within 1.3 times that).

#include <openssl/evp.h>

#include <string>

#include <benchmark/benchmark.h>

#include "sync_protocol/noise/session_handshake.h"
#include "sync_protocol/noise/session_transport.h"

namespace {

using namespace qm::sync_protocol;

struct AnyDevice : PairedDevices {
  std::optional<std::string> device_for_key(const StaticKey&) const override { return "phone"; }
};

StaticKey key_of(std::uint8_t value) {
  StaticKey key{};
  key.fill(value);
  return key;
}

const Hello kHello{10, 6, {"phone", "Phone", DeviceKind::Mobile, "Android", "endpoint", {}, {}}};

Session open_one(Session* responder) {
  AnyDevice paired;
  // Each node computes its own public key once, when its key is loaded, and hands both keys to
  // every handshake; the dialing side knows the other device's public key before it dials.
  static const StaticKey initiator_private = key_of(1);
  static const StaticKey responder_private = key_of(2);
  static const StaticKey initiator_public = *qm::noise::x25519_public(initiator_private);
  static const StaticKey responder_public = *qm::noise::x25519_public(responder_private);
  auto opened = open_session(LocalStatic{initiator_private, initiator_public}, responder_public, kHello);
  auto accepted =
      accept_session(LocalStatic{responder_private, responder_public}, opened->message, kHello, paired, "phone");
  auto finished = finish_session_open(std::move(opened->pending), accepted->reply);
  if (responder) *responder = std::move(accepted->session);
  return std::move(finished->session);
}

void ik_handshake_both_sides(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(open_one(nullptr));
}
BENCHMARK(ik_handshake_both_sides)->Unit(benchmark::kMicrosecond);

const std::string& big_message() {
  static const std::string text = "\"" + std::string(kMaxMessageBytes - 2, 'x') + "\"";
  return text;
}

void message_32_mib_written_and_read(benchmark::State& state) {
  Session reader;
  Session writer = open_one(&reader);
  for (auto _ : state) {
    auto frames = write_chunks(writer, big_message());
    for (const auto& frame : *frames) benchmark::DoNotOptimize(read_chunk(reader, frame));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_message().size()));
}
BENCHMARK(message_32_mib_written_and_read)->Unit(benchmark::kMillisecond);

// The floor: one encryption and one decryption of the same 32 MiB, each in a single call.
void chacha20_poly1305_one_call_each_way(benchmark::State& state) {
  const std::string& text = big_message();
  std::string sealed(text.size() + 16, '\0');
  std::string opened(text.size(), '\0');
  unsigned char key[32] = {1};
  unsigned char iv[12] = {0};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int length = 0;
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    EVP_EncryptInit_ex2(ctx, EVP_chacha20_poly1305(), key, iv, nullptr);
    EVP_EncryptUpdate(ctx, out, &length, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
    EVP_EncryptFinal_ex(ctx, out + length, &length);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out + text.size());
    EVP_DecryptInit_ex2(ctx, EVP_chacha20_poly1305(), key, iv, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, 16, out + text.size());
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(opened.data()), &length, out,
                      static_cast<int>(text.size()));
    benchmark::DoNotOptimize(EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(opened.data()), &length));
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(chacha20_poly1305_one_call_each_way)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
