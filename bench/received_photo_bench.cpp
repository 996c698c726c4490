// A 20 MiB JPEG photo from a phone, from its parts to the stored clip, over a real encrypted store:
//   decode_encode_floor  libjpeg-turbo's decode of the photo to RGBA and libpng's encode of the
//                        pixels at its default settings, nothing else
//   parts_to_clip        the announcement and every part through handle_device_message: joined
//                        and hashed into its ".part-" file, read, decoded, turned upright (EXIF
//                        orientation 6), encoded as PNG, written as payload and inserted;
//                        over_floor is its fastest run over the floor's (goal: at most 1.3)
// cmake --build build/release --target received_photo_bench && build/release/bench/received_photo_bench

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include "base/base64.h"
#include "bench/step_clock.h"
#include "bench/sync_bench_store.h"
#include "core/crypto/blob_files.h"
#include "core/store/sqlite_clip_store.h"
#include "core/sync/device_messages.h"
#include "sync_protocol/parts/content_digest.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kWidth = 6400;
constexpr std::uint32_t kHeight = 4800;
constexpr std::size_t kPartBytes = 262144;

// A TIFF block whose one entry is orientation 6, little-endian.
qm::Bytes orientation_six() {
  return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
}

// A photo-like picture (smooth gradients with grain) at the highest quality that stays within
// the 20 MiB a phone may send.
qm::Bytes make_photo() {
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
  std::uint32_t seed = 12345;
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525 + 1013904223;
      const int grain = static_cast<int>(seed >> 27) - 16;
      auto* p = &rgb[(y * kWidth + x) * 3];
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / kWidth) + grain, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / kHeight) + grain, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(128 + grain * 2, 0, 255));
    }
  }
  for (int quality = 98; quality > 50; --quality) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    qm::Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    const qm::Bytes tiff = orientation_six();
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = rgb.data() + std::size_t{info.next_scanline} * kWidth * 3;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    qm::Bytes jpeg(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&info);
    if (jpeg.size() <= 20971520) return jpeg;
  }
  return {};
}

struct Fixture {
  fs::path folder;
  std::shared_ptr<qm::bench::StepClock> clock = std::make_shared<qm::bench::StepClock>();
  std::shared_ptr<qm::SqliteClipStore> store;
  qm::SyncRelay relay;
  qm::ShareSettings share;
  qm::Bytes jpeg;
  qm::sync::SyncClip announced;
  std::vector<qm::sync::Part> parts;
  double floor_seconds = 0;
};

std::unique_ptr<Fixture> made;
std::string failure;

Fixture* fixture(benchmark::State& state) {
  if (made || !failure.empty()) {
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return made.get();
  }
  auto f = std::make_unique<Fixture>();
  auto opened = qm::bench::open_sync_bench_store("photo", f->clock);
  f->folder = opened.folder;
  failure = opened.failure;
  f->jpeg = make_photo();
  if (f->jpeg.empty()) failure = "no photo within 20 MiB";
  if (!failure.empty()) {
    state.SkipWithError(failure.c_str());
    return nullptr;
  }
  f->store = opened.store;
  f->relay.blobs = opened.blobs;
  f->relay.speaks_english = [] { return true; };
  f->relay.folders.received = f->folder / "received";
  qm::PeerState phone;
  phone.protocol = 10;
  f->relay.peers.emplace("phone", std::move(phone));
  f->announced.content = qm::sync::PictureContent{qm::sync::PictureFormat::Jpeg, qm::sync::sha256_hex(f->jpeg),
                                                  f->jpeg.size(), kWidth, kHeight, ""};
  f->announced.key = qm::sync::content_digest(f->announced.content);
  for (std::size_t offset = 0; offset < f->jpeg.size(); offset += kPartBytes) {
    const std::size_t n = std::min(kPartBytes, f->jpeg.size() - offset);
    f->parts.push_back({f->announced.key, 0, offset, qm::base64_encode(qm::ByteView(f->jpeg).subspan(offset, n)),
                        offset + n >= f->jpeg.size()});
  }
  state.counters["jpeg_mib"] = static_cast<double>(f->jpeg.size()) / 1048576;
  made = std::move(f);
  return made.get();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

bool floor_decode(const qm::Bytes& jpeg, qm::Bytes& rgba, std::uint32_t& width, std::uint32_t& height) {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = on_jpeg_error;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&info);
  width = info.output_width;
  height = info.output_height;
  rgba.resize(std::size_t{width} * height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgba.data() + std::size_t{info.output_scanline} * width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<qm::Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

bool floor_encode(const qm::Bytes& rgba, std::uint32_t width, std::uint32_t height, qm::Bytes& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, rgba.data() + std::size_t{y} * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void decode_encode_floor(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qm::Bytes rgba;
    qm::Bytes png;
    std::uint32_t width = 0, height = 0;
    if (!floor_decode(f->jpeg, rgba, width, height) || !floor_encode(rgba, width, height, png)) {
      state.SkipWithError("the floor failed");
      return;
    }
    benchmark::DoNotOptimize(png);
    best = std::min(best, seconds_since(start));
  }
  f->floor_seconds = best;
  state.counters["best_ms"] = best * 1000;
}

void parts_to_clip(benchmark::State& state) {
  Fixture* f = fixture(state);
  if (!f) return;
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    qm::RelayOutcome outcome;
    auto handle = [&](qm::sync::Message message) {
      auto handled = qm::handle_device_message(f->relay, *f->store, "desk", "phone", "Phone", std::move(message),
                                               f->clock->now_ms(), f->share);
      if (handled) outcome = std::move(*handled);
      return handled.has_value();
    };
    bool ok = handle(qm::sync::Clip{f->announced, std::nullopt, false});
    for (const auto& part : f->parts) ok = ok && handle(part);
    const double took = seconds_since(start);
    if (!ok || outcome.replies.size() != 1 || !std::holds_alternative<qm::sync::Ack>(outcome.replies[0])) {
      state.SkipWithError("the photo was not stored");
      return;
    }
    best = std::min(best, took);
    // The next run stores it anew rather than finding it stored.
    state.PauseTiming();
    (void)f->store->remove_clips(std::get<qm::ClipboardItem::Picture>(outcome.clipboard_item->value).clip_id);
    state.ResumeTiming();
  }
  state.counters["best_ms"] = best * 1000;
  if (f->floor_seconds > 0) state.counters["over_floor"] = best / f->floor_seconds;
}

}  // namespace

BENCHMARK(decode_encode_floor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(parts_to_clip)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) {
    std::error_code ignored;
    fs::remove_all(made->folder, ignored);
  }
  return 0;
}
