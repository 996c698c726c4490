#include "core/sync/finish_transfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/testing/jpeg_fixture.h"
#include "core/pictures/testing/png_fixture.h"
#include "core/placeholders/testing/zone_scope.h"
#include "core/store/db/clip_content_text.h"
#include "core/store/db/image_info.h"
#include "core/sync/testing/device_fixture.h"
#include "testing/log_capture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::announced_files;
using testing::announced_picture;

// A photo of `width` x `height`, dark grey with a red square (64 pixels, or as much as fits) in
// its top left corner.
Bytes photo(std::uint32_t width, std::uint32_t height, std::optional<std::uint16_t> orientation) {
  testing::JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.pixels.assign(std::size_t{width} * height * 3, 40);
  const std::uint32_t side = std::min({64u, width, height});
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      auto* pixel = &fixture.pixels[(std::size_t{y} * width + x) * 3];
      pixel[0] = 250;
      pixel[1] = pixel[2] = 0;
    }
  }
  if (orientation) fixture.exif = testing::exif_with_orientation(*orientation);
  return testing::write_jpeg_fixture(fixture);
}

bool red_at(const DecodedPicture& picture, std::uint32_t x, std::uint32_t y) {
  const auto* pixel = &picture.rgba[(std::size_t{y} * picture.width + x) * 4];
  return pixel[0] > 200 && pixel[1] < 50 && pixel[2] < 50;
}

Bytes read_bytes(const fs::path& path) { return read_file(path).value_or(Bytes{}); }

std::vector<sync::Message> refused(const std::string& key, sync::RefuseReason reason) {
  return {sync::Refused{key, reason}};
}

class FinishTest : public testing::DeviceFixture {
 protected:
  std::optional<Clip> clip(const Id& id) { return store_.store().get_clip(id).value_or(std::nullopt); }
  std::vector<std::string> part_files() {
    std::vector<std::string> parts;
    for (const auto& name : names_in(received())) {
      if (name.starts_with(".part-")) parts.push_back(name);
    }
    return parts;
  }
};

TEST_F(FinishTest, AJpegIsStoredUprightAsPngWithItsSourceAndAnsweredAck) {
  struct Row {
    std::string what;
    std::optional<std::uint16_t> orientation;
    std::uint32_t width, height;
    std::pair<std::uint32_t, std::uint32_t> red;  // where the top-left square lands
  };
  const std::vector<Row> rows = {
      {"orientation 6 turns it clockwise", 6, 3000, 4000, {2999 - 32, 32}},
      {"orientation 1 leaves it", 1, 4000, 3000, {32, 32}},
      {"no EXIF leaves it", std::nullopt, 4000, 3000, {32, 32}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const Bytes jpeg = photo(4000, 3000, row.orientation);
    const auto announced = announced_picture(sync::PictureFormat::Jpeg, jpeg);
    peer().queue_keys = {announced.key};
    const RelayOutcome outcome = transfer(announced, {jpeg});
    ASSERT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Ack{announced.key}}));
    ASSERT_TRUE(outcome.clipboard_item);
    const auto& item = std::get<ClipboardItem::Picture>(outcome.clipboard_item->value);
    EXPECT_TRUE(outcome.clips_changed);
    EXPECT_EQ(outcome.queue_clip, item.clip_id) << "the pending queue key puts it into the queue";
    auto png = decode_picture_rgba(item.png);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, row.width);
    EXPECT_EQ(png->height, row.height);
    EXPECT_TRUE(red_at(*png, row.red.first, row.red.second));
    auto stored = clip(item.clip_id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->kind, ClipKind::Image);
    EXPECT_EQ(stored->source_app, "sync:phone");
    EXPECT_EQ(stored->source_process, "Pixel");
    auto info = parse_image_info(stored->content);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::pair(info->width, info->height), std::pair(row.width, row.height));
    EXPECT_EQ(info->format, "PNG");
    EXPECT_EQ(blobs_->read_blob(*stored->blob_path).value_or(std::nullopt), item.png);
    EXPECT_EQ(relay_.sent_as.find(item.clip_id, "phone"), announced.key);
    EXPECT_TRUE(part_files().empty());
  }
}

TEST_F(FinishTest, APictureThatDoesNotDecodeOrIsTooLargeIsRefusedAndItsFileDeleted) {
  const Bytes small = photo(64, 48, std::nullopt);
  Bytes no_frame = small;
  // The frame header's marker renamed to an application segment: no size is named.
  for (std::size_t at = 2; at + 4 < no_frame.size();) {
    if (no_frame[at + 1] == 0xC0) {
      no_frame[at + 1] = 0xE5;
      break;
    }
    at += 2 + (std::size_t{no_frame[at + 2]} << 8 | no_frame[at + 3]);
  }
  const Bytes truncated(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(small.size() - 200));
  testing::PngFixture huge_png;
  huge_png.width = 65536;
  huge_png.height = 32768;  // 2^31 pixels
  huge_png.colour_type = 0;
  huge_png.packed_rows.assign(1, 0);
  const Bytes huge = testing::png_from_chunks(
      {{"IHDR", testing::ihdr_data(65536, 32768, 8, 0)}, {"IDAT", Bytes{0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}}});
  struct Row {
    std::string what;
    sync::PictureFormat format;
    Bytes bytes;
    sync::RefuseReason reason;
  };
  const std::vector<Row> rows = {
      {"8001 x 8000", sync::PictureFormat::Jpeg, testing::with_claimed_size(small, 8001, 8000),
       sync::RefuseReason::TooLarge},
      {"a JPEG naming no size", sync::PictureFormat::Jpeg, no_frame, sync::RefuseReason::Failed},
      {"a side over what the decoder takes", sync::PictureFormat::Jpeg, testing::with_claimed_size(small, 20000, 100),
       sync::RefuseReason::Failed},
      {"a truncated scan", sync::PictureFormat::Jpeg, truncated, sync::RefuseReason::Failed},
      {"not a JPEG", sync::PictureFormat::Jpeg, to_bytes("not a picture"), sync::RefuseReason::Failed},
      {"a PNG claiming 2^31 pixels", sync::PictureFormat::Png, huge, sync::RefuseReason::TooLarge},
      {"not a PNG", sync::PictureFormat::Png, to_bytes("not a picture"), sync::RefuseReason::Failed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto announced = announced_picture(row.format, row.bytes);
    peer().queue_keys = {announced.key};
    EXPECT_EQ(transfer(announced, {row.bytes}).replies, refused(announced.key, row.reason));
    EXPECT_TRUE(peer().queue_keys.empty());
    EXPECT_TRUE(part_files().empty());
    // A device before "refused" is told nothing.
    EXPECT_EQ(transfer(announced, {row.bytes}, "old"), RelayOutcome{});
    EXPECT_TRUE(part_files().empty());
  }
  EXPECT_EQ(clip_count(), 0);
}

TEST_F(FinishTest, TheLargestPictureIsStored) {
  testing::JpegFixture fixture{8000, 8000, true, Bytes(std::size_t{8000} * 8000, 128), std::nullopt, 50};
  const Bytes jpeg = testing::write_jpeg_fixture(fixture);
  const auto announced = announced_picture(sync::PictureFormat::Jpeg, jpeg);
  const RelayOutcome outcome = transfer(announced, {jpeg});
  EXPECT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Ack{announced.key}}));
  EXPECT_EQ(clip_count(), 1);
}

TEST_F(FinishTest, AStoreOrBlobErrorIsRefusedAndTheFileDeleted) {
  // A file where the payload folder should be: the payload cannot be written.
  std::ofstream(store_.data_dir() / "not a folder") << "a file";
  relay_.blobs = std::make_shared<BlobFiles>(store_.data_dir() / "not a folder", store_.shared_cipher());
  const Bytes png = *encode_png(2, 2, Bytes(16, 7));
  const auto announced = announced_picture(sync::PictureFormat::Png, png);
  testing::LogCapture log;
  EXPECT_EQ(transfer(announced, {png}).replies, refused(announced.key, sync::RefuseReason::Failed));
  EXPECT_TRUE(log.contains("sync: a clip from a phone could not be stored: "));
  EXPECT_TRUE(part_files().empty());
  EXPECT_EQ(transfer(announced, {png}, "old"), RelayOutcome{});
  EXPECT_TRUE(part_files().empty());
  EXPECT_EQ(clip_count(), 0);
}

TEST_F(FinishTest, APictureAlreadyStoredIsTouchedAndOfferedAgain) {
  const Bytes png = *encode_png(3, 2, Bytes(24, 9));
  const auto announced = announced_picture(sync::PictureFormat::Png, png);
  const RelayOutcome first = transfer(announced, {png});
  const Id id = std::get<ClipboardItem::Picture>(first.clipboard_item->value).clip_id;
  const TimeMs stored_at = clip(id)->created_at;
  store_.clock().advance(60'000);
  const RelayOutcome again = transfer(announced, {png}, "old");
  EXPECT_EQ(again.replies, (std::vector<sync::Message>{sync::Ack{announced.key}})) << "ack to every protocol";
  EXPECT_EQ(again.clipboard_item, (ClipboardItem{ClipboardItem::Picture{id, png}}));
  EXPECT_EQ(clip_count(), 1);
  EXPECT_GT(clip(id)->created_at, stored_at);
  EXPECT_EQ(names_in(blobs_->dir()).size(), 1u) << "no second payload file";
  EXPECT_EQ(relay_.sent_as.find(id, "old"), announced.key);
}

TEST_F(FinishTest, APhotoFolderGetsTheReceivedBytesUnderCollisionFreeNames) {
  testing::ZoneScope zone("UTC0");
  const fs::path photos = store_.data_dir() / "Photos";
  relay_.folders.photos = photos;
  const Bytes jpeg = photo(32, 16, 6);
  const Bytes png = *encode_png(2, 2, Bytes(16, 3));
  const Bytes other_png = *encode_png(2, 2, Bytes(16, 4));
  ASSERT_FALSE(transfer(announced_picture(sync::PictureFormat::Jpeg, jpeg), {jpeg}).replies.empty());
  ASSERT_FALSE(transfer(announced_picture(sync::PictureFormat::Png, png), {png}).replies.empty());
  ASSERT_FALSE(transfer(announced_picture(sync::PictureFormat::Png, other_png), {other_png}).replies.empty());
  const auto names = names_in(photos);
  ASSERT_EQ(names.size(), 3u);
  // "Photo <minute> (2).png", "Photo <minute>.jpg", "Photo <minute>.png".
  EXPECT_TRUE(names[0].starts_with("Photo ") && names[0].ends_with(" (2).png")) << names[0];
  EXPECT_TRUE(names[1].ends_with(".jpg")) << names[1];
  EXPECT_EQ(names[2], names[1].substr(0, names[1].size() - 4) + ".png");
  EXPECT_EQ(read_bytes(photos / names[1]), jpeg);
  EXPECT_EQ(read_bytes(photos / names[2]), png);
  EXPECT_EQ(read_bytes(photos / names[0]), other_png);

  // A photo folder that is a link elsewhere is not written through: a warning, and the clip stored.
  const fs::path elsewhere = store_.data_dir() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, store_.data_dir() / "linked");
  relay_.folders.photos = store_.data_dir() / "linked";
  const Bytes third = *encode_png(2, 2, Bytes(16, 5));
  testing::LogCapture log;
  EXPECT_EQ(transfer(announced_picture(sync::PictureFormat::Png, third), {third}).replies.size(), 1u);
  EXPECT_TRUE(log.contains("sync: a photo could not be saved in the folder for photos: "));
  EXPECT_TRUE(names_in(elsewhere).empty());
  EXPECT_EQ(clip_count(), 4);
}

TEST_F(FinishTest, FilesArePlacedUnderSafeNamesEachInAFolderOfItsOwnAndCopied) {
  const fs::path inbox = store_.data_dir() / "Inbox";
  relay_.folders.receive = inbox;
  fs::create_directories(inbox / "folder.txt");  // a folder of a file's name is left be
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"CON.txt", to_bytes("con")},          {"a/b\\c.txt", to_bytes("c")},
      {"same.txt", to_bytes("first")},       {"same.txt", to_bytes("second")},
      {"folder.txt", to_bytes("not a dir")},
  };
  const auto announced = announced_files(files);
  std::vector<Bytes> bytes;
  for (const auto& file : files) bytes.push_back(file.second);
  peer("old").queue_keys = {announced.key};
  const RelayOutcome outcome = transfer(announced, bytes, "old");
  ASSERT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Ack{announced.key}}));
  const auto& item = std::get<ClipboardItem::Files>(outcome.clipboard_item->value);
  ASSERT_EQ(item.paths.size(), files.size());
  const std::vector<std::string> names = {"_CON.txt", "c.txt", "same.txt", "same.txt", "folder.txt"};
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const fs::path& path = item.paths[i];
    EXPECT_EQ(path.filename(), names[i]);
    EXPECT_EQ(path.parent_path().parent_path(), received());
    EXPECT_EQ(path.parent_path().filename().string().size(), 32u);
    EXPECT_EQ(read_bytes(path), files[i].second);
    stored.push_back(path.string());
  }
  EXPECT_NE(item.paths[2].parent_path(), item.paths[3].parent_path());
  EXPECT_EQ(names_in(inbox), (std::vector<std::string>{"_CON.txt", "c.txt", "folder (2).txt", "folder.txt",
                                                       "same (2).txt", "same.txt"}));
  EXPECT_EQ(read_bytes(inbox / "same (2).txt"), to_bytes("second"));
  EXPECT_EQ(read_bytes(inbox / "folder (2).txt"), to_bytes("not a dir"));
  auto clip_stored = clip(item.clip_id);
  ASSERT_TRUE(clip_stored);
  EXPECT_EQ(clip_stored->kind, ClipKind::Files);
  EXPECT_EQ(clip_stored->content, file_list_json(stored));
  EXPECT_EQ(clip_stored->source_app, "sync:old");
  EXPECT_EQ(outcome.queue_clip, item.clip_id);
  EXPECT_TRUE(part_files().empty());
}

TEST_F(FinishTest, AFileThatCannotBeKeptLeavesNothingInTheReceivedFolder) {
  const std::vector<Bytes> bytes = {to_bytes("one"), to_bytes("two"), to_bytes("three")};
  const auto announced = announced_files({{"1.txt", bytes[0]}, {"2.txt", bytes[1]}, {"3.txt", bytes[2]}});
  ASSERT_EQ(handle(sync::Clip{announced, std::nullopt, false}), RelayOutcome{});
  ASSERT_EQ(handle(testing::parts_of(announced.key, 0, bytes[0])[0]), RelayOutcome{});
  // The second file's ".part-" file goes from under the transfer: it cannot be moved.
  fs::remove(peer().incoming->written.at(1));
  ASSERT_EQ(handle(testing::parts_of(announced.key, 1, bytes[1])[0]), RelayOutcome{});
  testing::LogCapture log;
  auto outcome = handle(testing::parts_of(announced.key, 2, bytes[2])[0]);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->replies, refused(announced.key, sync::RefuseReason::Failed));
  EXPECT_TRUE(log.contains("sync: a file from a phone could not be kept: "));
  EXPECT_TRUE(names_in(received()).empty());
  EXPECT_EQ(clip_count(), 0);
}

TEST_F(FinishTest, AReceiveFolderThatIsALinkElsewhereIsNotWrittenThrough) {
  const fs::path elsewhere = store_.data_dir() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, store_.data_dir() / "Inbox");
  relay_.folders.receive = store_.data_dir() / "Inbox";
  const auto announced = announced_files({{"a.txt", to_bytes("a")}});
  testing::LogCapture log;
  const RelayOutcome outcome = transfer(announced, {to_bytes("a")});
  EXPECT_EQ(outcome.replies, (std::vector<sync::Message>{sync::Ack{announced.key}}));
  EXPECT_TRUE(log.contains("sync: a file could not be saved in the folder for files: "));
  EXPECT_TRUE(names_in(elsewhere).empty());
  EXPECT_EQ(clip_count(), 1);
}

}  // namespace
}  // namespace qm
