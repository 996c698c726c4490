#include "platform/pinned_clipboard/pinned_clipboard.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/base64.h"
#include "base/utf16.h"
#include "core/pictures/encode_png.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_protect.h"
#include "platform/clipboard/picture_clipboard_items.h"
#include "platform/pinned_clipboard/pinned_metadata.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
// UTF-16 little-endian with its terminating zero, as the system stores a "String" format.
Bytes utf16_z(std::string_view text) {
  Bytes out = utf16le_bytes(utf16_from_utf8(text));
  out.push_back(0);
  out.push_back(0);
  return out;
}
Bytes png_2x1() { return *encode_png(2, 1, Bytes{255, 0, 0, 255, 0, 0, 255, 255}); }
Bytes bitmap_file_2x1() {
  Bytes out = bytes_of("BM");
  out.resize(14, 0);
  const Bytes dib = dibv5_block(2, 1, Bytes{255, 0, 0, 255, 0, 0, 255, 255});
  out.insert(out.end(), dib.begin(), dib.end());
  return out;
}

void write(const fs::path& path, ByteView bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}
void write(const fs::path& path, std::string_view text) { write(path, ByteView(bytes_of(text))); }

// One format of a pinned item: its data as the system keeps it and how its metadata describes it.
struct Format {
  std::string name;
  Bytes data;
  std::optional<std::string> data_type = "String";
  bool encrypted = false;
};

class PinnedClipboardTest : public ::testing::Test {
 protected:
  fs::path pinned() const { return env_.local_app_data() / "Microsoft" / "Windows" / "Clipboard" / "Pinned"; }
  // An item folder with a data file and a metadata entry for each format.
  fs::path item(const std::string& collection, const std::string& id, const std::vector<Format>& formats) {
    const fs::path folder = pinned() / collection / id;
    fs::create_directories(folder);
    std::string metadata = R"({"formatMetadata":{)";
    bool first = true;
    for (const Format& format : formats) {
      const Bytes data = format.encrypted ? desktop_.protect().ncrypt_protect_secret(format.data) : format.data;
      write(folder / base64_encode(bytes_of(format.name)), ByteView(data));
      metadata += (first ? "" : ",") + ("\"" + format.name + "\":{\"dataType\":") +
                  (format.data_type ? "\"" + *format.data_type + "\"" : std::string("null")) +
                  ",\"isEncrypted\":" + (format.encrypted ? "true" : "false") + "}";
      first = false;
    }
    write(folder / "metadata.json", metadata + "}}");
    return folder;
  }
  void times(const std::string& collection, std::string_view metadata) {
    write(pinned() / collection / "metadata.json", metadata);
  }
  std::vector<HistoryEntry> read() { return windows_history_pinned(desktop_.protect()); }

  testing::TempEnv env_;
  os::Desktop desktop_{env_.os_root()};
  testing::LogCapture log_;
};

TEST_F(PinnedClipboardTest, EachItemBecomesAnEntryByItsFormats) {
  struct Row {
    const char* what;
    std::vector<Format> formats;
    std::optional<std::string> text;
    std::optional<RichParts> rich;
    bool picture;
  };
  const Row rows[] = {
      {"text and RTF", {{"Text", utf16_z("Grüße")}, {"Rich Text Format", bytes_of("{\\rtf1 x}"), std::nullopt}},
       "Grüße", RichParts{bytes_of("{\\rtf1 x}"), std::nullopt}, false},
      {"unicode text and HTML", {{"UnicodeText", utf16_z("hi")}, {"HTML Format", utf16_z("<b>hi</b>")}}, "hi",
       RichParts{std::nullopt, bytes_of("<b>hi</b>")}, false},
      {"text as UTF-8 with trailing NULs", {{"Text", bytes_of(std::string("plain\0\0", 7)), "UTF8"}}, "plain",
       std::nullopt, false},
      {"an empty text and a PNG", {{"Text", utf16_z("")}, {"PNG", png_2x1(), std::nullopt}}, std::nullopt,
       std::nullopt, true},
      {"a bitmap file", {{"Bitmap", bitmap_file_2x1(), std::nullopt}}, std::nullopt, std::nullopt, true},
      {"a PNG that is none, then a bitmap",
       {{"PNG", bytes_of("not a picture at all"), std::nullopt}, {"Bitmap", bitmap_file_2x1(), std::nullopt}},
       std::nullopt, std::nullopt, true},
      {"a protected text", {{"Text", utf16_z("secret"), "String", true}}, "secret", std::nullopt, false},
  };
  for (const Row& row : rows) {
    fs::remove_all(pinned());
    item("collection", "{item}", row.formats);
    const auto entries = read();
    ASSERT_EQ(entries.size(), 1u) << row.what;
    const HistoryEntry& entry = entries[0];
    EXPECT_EQ(entry.id, "{item}") << row.what;
    EXPECT_EQ(entry.text, row.text) << row.what;
    EXPECT_EQ(entry.rich, row.rich) << row.what;
    EXPECT_EQ(entry.picture.has_value(), row.picture) << row.what;
    if (row.picture) {
      EXPECT_TRUE(entry.picture->size() > 8 && (*entry.picture)[1] == 'P') << row.what;
    }
  }
}

TEST_F(PinnedClipboardTest, WhatCannotBeReadIsLeftOutAndSaidAtDebugLevel) {
  item("c", "bad-utf8", {{"Text", bytes_of("\xff\xfe\xfd"), "Binary"}});
  const fs::path odd = item("c", "odd-files", {{"Text", utf16_z("kept")}});
  write(odd / "not.base64", "x");
  write(odd / base64_encode(bytes_of("\xc3\x28")), "x");
  write(odd / "METADATA.JSON", "{}");
  fs::create_directories(odd / "a-folder");
  // Data the system protected for another user: only that format is lost.
  const std::string me = desktop_.current_user();
  desktop_.set_current_user("someone-else");
  const Bytes theirs = desktop_.protect().ncrypt_protect_secret(utf16_z("their text"));
  desktop_.set_current_user(me);
  const fs::path mixed = item("c", "mixed", {{"Text", utf16_z("mine")}});
  write(mixed / base64_encode(bytes_of("HTML Format")), ByteView(theirs));
  const auto entries = read();
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"mixed", "odd-files"}));
  for (const auto& entry : entries) EXPECT_FALSE(entry.rich) << entry.id;
  EXPECT_TRUE(log_.has(spdlog::level::debug, "pinned clipboard item bad-utf8 has nothing Quillmere keeps"));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "pinned clipboard item odd-files: unknown file not.base64"));
  EXPECT_TRUE(log_.has(spdlog::level::debug,
                       "pinned clipboard item odd-files: unknown file " + base64_encode(bytes_of("\xc3\x28"))));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "pinned clipboard item mixed: " + base64_encode(bytes_of("HTML Format")) +
                                                 " could not be decrypted"));
}

TEST_F(PinnedClipboardTest, NewestFirstByTheCollectionsTimesElseTheFoldersOwn) {
  item("morning", "ten", {{"Text", utf16_z("10:00")}});
  item("noon", "eleven", {{"Text", utf16_z("11:00")}});
  item("noon", "unlisted", {{"Text", utf16_z("folder time")}});
  times("morning", R"({"items":{"ten":{"timestamp":"2024-03-01T10:00:00Z"}}})");
  // UTF-16 with a byte order mark and trailing NULs, an offset, and an item without a time.
  Bytes noon{0xFF, 0xFE};
  const Bytes text = utf16le_bytes(utf16_from_utf8(R"({"items":{"eleven":["2024-03-01T13:00:00+02:00"]}})"));
  noon.insert(noon.end(), text.begin(), text.end());
  noon.insert(noon.end(), {0, 0, 0, 0});
  write(pinned() / "noon" / "metadata.json", ByteView(noon));
  fs::last_write_time(pinned() / "noon" / "unlisted", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));
  const auto entries = read();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, "eleven");
  EXPECT_EQ(entries[1].id, "ten");
  EXPECT_EQ(entries[2].id, "unlisted");
  EXPECT_EQ(entries[1].copied_at.time_since_epoch(), std::chrono::seconds(1709287200));
}

TEST_F(PinnedClipboardTest, AdversarialFilesGiveThePartsResults) {
  item("dup", "a", {{"Text", utf16_z("a")}});
  times("dup", R"({"items":{"a":{"timestamp":"2024-03-01T10:00:00Z"}},"items":{}})");
  item("big", "b", {{"Text", utf16_z("b")}});
  times("big", R"({"items":{}, "pad":")" + std::string(0x100000, 'x') + "\"}");
  // Links to folders, as collections and as items, are passed over.
  const fs::path elsewhere = env_.local_app_data() / "elsewhere";
  item("../elsewhere-source", "x", {{"Text", utf16_z("linked")}});
  fs::create_directory_symlink(pinned() / "../elsewhere-source", pinned() / "linked-collection");
  fs::create_directory_symlink(pinned() / "../elsewhere-source" / "x", pinned() / "dup" / "linked-item");
  // A data file over 64 MiB is unreadable; the item keeps its other formats.
  const fs::path huge = item("big", "huge", {{"Text", utf16_z("small")}});
  const fs::path over = huge / base64_encode(bytes_of("HTML Format"));
  std::ofstream(over).close();
  fs::resize_file(over, kMostPinnedDataBytes + 1);
  const auto entries = read();
  std::vector<std::string> ids;
  for (const auto& entry : entries) ids.push_back(entry.id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "huge"}));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "pinned clipboard collection dup has no readable metadata"));
  EXPECT_TRUE(log_.has(spdlog::level::debug, "pinned clipboard collection big has no readable metadata"));
  EXPECT_TRUE(log_.has(spdlog::level::debug,
                       "pinned clipboard item huge: " + base64_encode(bytes_of("HTML Format")) + " unreadable"));
  (void)elsewhere;
}

TEST_F(PinnedClipboardTest, NoFolderOrNoLocalAppDataGivesNothing) {
  EXPECT_TRUE(read().empty());
  item("c", "i", {{"Text", utf16_z("x")}});
  ::unsetenv("LOCALAPPDATA");
  EXPECT_TRUE(read().empty());
}

TEST(PinnedMetadata, RecordsReadByNameOrPosition) {
  const struct {
    const char* what;
    std::string text;
    std::optional<ItemMetadata> want;
  } rows[] = {
      {"by name", R"({"formatMetadata":{"Text":{"dataType":"String","isEncrypted":false}},"other":1})",
       ItemMetadata{{{"Text", {"String", false}}}}},
      {"by position", R"([{"Text":["String",null]}])", ItemMetadata{{{"Text", {"String", std::nullopt}}}}},
      {"missing", "{}", ItemMetadata{}},
      {"a key twice", R"({"formatMetadata":{"Text":{},"Text":{}}})", std::nullopt},
      {"a wrong type", R"({"formatMetadata":{"Text":{"isEncrypted":"no"}}})", std::nullopt},
      {"UTF-8 with a byte order mark", std::string("\xEF\xBB\xBF{}\0\0", 7), ItemMetadata{}},
  };
  for (const auto& row : rows) {
    auto node = metadata_json(ByteView(reinterpret_cast<const std::uint8_t*>(row.text.data()), row.text.size()));
    std::optional<ItemMetadata> got = node ? read_item_metadata(*node) : std::nullopt;
    EXPECT_EQ(got, row.want) << row.what;
  }
}

}  // namespace
}  // namespace qm::platform
