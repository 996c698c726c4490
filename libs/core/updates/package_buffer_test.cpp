#include "core/updates/package_buffer.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The digest made beside the arrival is the digest of the bytes kept, whether the buffer was
// sized up front, grew (and moved) under the hashing thread, or was handed nothing.
TEST(PackageBufferTest, TheDigestBesideTheDownloadIsTheWholePackagesDigest) {
  const struct {
    const char* what;
    std::size_t reserve;
    std::size_t chunk;
    std::size_t total;
  } rows[] = {
      {"announced length", 1'000'000, 16'384, 1'000'000},
      {"no length: the buffer grows", 0, 7'919, 3'000'000},
      {"a lying length: it grows past it", 10'000, 4'096, 500'000},
      {"nothing", 0, 1, 0},
  };
  for (const auto& row : rows) {
    Bytes whole(row.total);
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    PackageBuffer buffer;
    buffer.reserve(row.reserve);
    for (std::size_t at = 0; at < whole.size(); at += row.chunk)
      buffer.append(ByteView(whole).subspan(at, std::min(row.chunk, whole.size() - at)));
    EXPECT_EQ(buffer.size(), whole.size()) << row.what;
    EXPECT_EQ(buffer.finish(), sha256(whole)) << row.what;
    EXPECT_EQ(buffer.take(), whole) << row.what;
  }
}

TEST(PackageBufferTest, ABufferLeftUnfinishedEndsItsThread) {
  PackageBuffer buffer;
  buffer.append(ByteView(Bytes(100'000, 1)));
}

}  // namespace
}  // namespace qm
