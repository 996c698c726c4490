// The sync message reader and writer beside a bare JSON parse of the same bytes (their floor, goal
// within 1.5x): one "clip" message of a 32 MiB text, and a catch-up of 10,000 small "clip"
// messages.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/json/parse.h"
#include "sync_protocol/messages/message.h"

namespace {

using qm::sync::Message;

Message text_clip(std::string text, std::int64_t copied_at) {
  return qm::sync::Clip{{std::string(64, 'a'), "desktop", copied_at, qm::sync::TextContent{std::move(text)}, std::nullopt},
                        std::nullopt, false};
}

// Text as copied: words, a line break now and then, an accented letter.
std::string prose(std::size_t bytes) {
  const std::string line = "The quick brown fox jumps over the lazy dog, caf\xc3\xa9 au lait.\n";
  std::string out;
  out.reserve(bytes + line.size());
  while (out.size() < bytes) out += line;
  out.resize(bytes);
  return out;
}

const std::vector<Message>& catch_up_messages() {
  static const std::vector<Message> messages = [] {
    std::vector<Message> out;
    for (int i = 0; i < 10'000; ++i) out.push_back(text_clip("clip number " + std::to_string(i), 1714573800000 + i));
    return out;
  }();
  return messages;
}

const std::vector<std::string>& catch_up_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (const auto& m : catch_up_messages()) out.push_back(qm::sync::encode_message(m));
    return out;
  }();
  return texts;
}

const Message& large_message() {
  static const Message message = text_clip(prose(32 << 20), 1714573800000);
  return message;
}

const std::string& large_text() {
  static const std::string text = qm::sync::encode_message(large_message());
  return text;
}

void bytes(benchmark::State& state, std::size_t per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * per_iteration));
}

void large_bare_parse(benchmark::State& state) {
  large_text();  // built before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(qm::json::parse(large_text(), {.positions = false}));
  bytes(state, large_text().size());
}
BENCHMARK(large_bare_parse)->Unit(benchmark::kMillisecond);

void large_decode(benchmark::State& state) {
  large_text();
  for (auto _ : state) benchmark::DoNotOptimize(qm::sync::decode_message(large_text()));
  bytes(state, large_text().size());
}
BENCHMARK(large_decode)->Unit(benchmark::kMillisecond);

void large_encode(benchmark::State& state) {
  large_text();
  for (auto _ : state) benchmark::DoNotOptimize(qm::sync::encode_message(large_message()));
  bytes(state, large_text().size());
}
BENCHMARK(large_encode)->Unit(benchmark::kMillisecond);

std::size_t catch_up_bytes() {
  std::size_t total = 0;
  for (const auto& t : catch_up_texts()) total += t.size();
  return total;
}

void catch_up_bare_parse(benchmark::State& state) {
  catch_up_texts();
  for (auto _ : state)
    for (const auto& t : catch_up_texts()) benchmark::DoNotOptimize(qm::json::parse(t, {.positions = false}));
  bytes(state, catch_up_bytes());
}
BENCHMARK(catch_up_bare_parse)->Unit(benchmark::kMillisecond);

void catch_up_decode(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& t : catch_up_texts()) benchmark::DoNotOptimize(qm::sync::decode_message(t));
  bytes(state, catch_up_bytes());
}
BENCHMARK(catch_up_decode)->Unit(benchmark::kMillisecond);

void catch_up_encode(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& m : catch_up_messages()) benchmark::DoNotOptimize(qm::sync::encode_message(m));
  bytes(state, catch_up_bytes());
}
BENCHMARK(catch_up_encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
