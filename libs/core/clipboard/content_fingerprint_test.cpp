#include "core/clipboard/content_fingerprint.h"

#include <gtest/gtest.h>

#include "core/pictures/encode_png.h"

namespace qm {
namespace {

Sha256Digest sha256_of(const Bytes& bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

Bytes le(std::uint64_t v, int width) {
  Bytes out;
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ContentFingerprintTest, TagsAndLayoutsOfEachKind) {
  const Bytes png = *encode_png(1, 1, Bytes{200, 100, 50, 128});
  struct Row {
    const char* name;
    ContentFingerprint fingerprint;
    std::uint32_t kind;
    std::uint8_t tag;
    Bytes hashed;
  };
  const Row rows[] = {
      {"text", text_fingerprint("ab"), 0, 'T', cat({{'T'}, le(2, 8), {'a', 'b'}})},
      {"files", files_fingerprint({"a", "bc"}), 0, 'F', cat({{'F'}, le(1, 8), {'a'}, le(2, 8), {'b', 'c'}})},
      {"no files", files_fingerprint({}), 0, 'F', {'F'}},
      {"bytes that do not decode", png_fingerprint(to_bytes("xy")), 0, 'B', cat({{'B'}, le(2, 8), {'x', 'y'}})},
      // Colours premultiplied by alpha 128: (c * 128 + 127) / 255.
      {"picture", png_fingerprint(png), 1, 'P', cat({{'P'}, le(1, 4), le(1, 4), {100, 50, 25, 128}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.fingerprint.kind, row.kind);
    EXPECT_EQ(row.fingerprint.tag, row.tag);
    EXPECT_EQ(row.fingerprint.digest, sha256_of(row.hashed));
  }
}

TEST(ContentFingerprintTest, PicturesThatLookTheSameOnceAlphaIsAppliedAreTheSame) {
  // What a bitmap path loses of a pixel's colour under its alpha does not count.
  const Bytes straight = {255, 0, 0, 255, 10, 10, 10, 1, 9, 9, 9, 0};
  const Bytes through_a_bitmap = {255, 0, 0, 255, 100, 100, 100, 1, 0, 0, 0, 0};
  EXPECT_EQ(picture_fingerprint(3, 1, straight), picture_fingerprint(3, 1, through_a_bitmap));
  EXPECT_NE(picture_fingerprint(3, 1, straight), picture_fingerprint(1, 3, straight));
  // Bytes after the last whole pixel are not hashed.
  Bytes ragged = straight;
  ragged.push_back(1);
  EXPECT_EQ(picture_fingerprint(3, 1, ragged), picture_fingerprint(3, 1, straight));
}

TEST(ContentFingerprintTest, SnapshotTakesTheFirstContentThatApplies) {
  ClipboardSnapshot s;
  EXPECT_EQ(fingerprint_of_snapshot(s).kind, ContentFingerprint::kNothing);
  s.picture = ClipboardPicture{"PNG", to_bytes("junk"), 1, 1};
  EXPECT_EQ(fingerprint_of_snapshot(s).tag, 'B');
  s.files = std::vector<std::string>{"a"};
  EXPECT_EQ(fingerprint_of_snapshot(s), files_fingerprint({"a"}));
  s.text = "a";
  EXPECT_EQ(fingerprint_of_snapshot(s), text_fingerprint("a"));
  EXPECT_NE(text_fingerprint("a").digest, files_fingerprint({"a"}).digest);

  HistoryEntry entry;
  EXPECT_EQ(fingerprint_of_history_entry(entry).kind, ContentFingerprint::kNothing);
  entry.picture = to_bytes("junk");
  EXPECT_EQ(fingerprint_of_history_entry(entry).tag, 'B');
  entry.text = "";
  EXPECT_EQ(fingerprint_of_history_entry(entry).tag, 'B');  // an empty text does not count
  entry.text = "t";
  EXPECT_EQ(fingerprint_of_history_entry(entry), text_fingerprint("t"));
}

}  // namespace
}  // namespace qm
