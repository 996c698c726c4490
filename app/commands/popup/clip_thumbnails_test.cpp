// The popup's thumbnails of picture and file clips over a real store and payload files, the file
// clips' through the shell's thumbnails on the simulated desktop.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "app/state/platform_services.h"
#include "base/atomic_file.h"
#include "base/base64.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/pictures/encode_png.h"
#include "core/pictures/picture_file_thumbnail.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_system_shell.h"
#include "platform/icons/file_thumbnailer.h"

namespace qm::app {
namespace {

class ClipThumbnailsTest : public StoreCommandTest {
 protected:
  ClipThumbnailsTest() {
    state_->blob_files = std::make_shared<BlobFiles>(env_.data_dir() / "blobs",
                                                     std::make_shared<ContentCipher>(MasterKey::random()));
    desktop_.shell().set_thumbnail_handler([](const std::filesystem::path& file, std::uint32_t w, std::uint32_t h) {
      auto picture = picture_file_thumbnail(file, w, h);
      if (!picture) return std::optional<os::ShellThumbnail>();
      os::ShellThumbnail thumbnail{picture->width, picture->height, std::move(picture->rgba)};
      for (std::size_t i = 0; i < thumbnail.bgra.size(); i += 4) std::swap(thumbnail.bgra[i], thumbnail.bgra[i + 2]);
      return std::optional(std::move(thumbnail));
    });
    auto platform = std::make_shared<PlatformServices>();
    platform->file_thumbnailer =
        std::make_shared<const platform::FileThumbnailer>(desktop_.shell(), desktop_.icons(), desktop_.com());
    state_->platform = platform;
  }
  // A file on disk; its path.
  std::string file(const std::string& name, const Bytes& bytes) {
    const auto path = env_.local_app_data() / name;
    EXPECT_TRUE(write_file_atomic(path, bytes));
    return path.string();
  }
  std::string png_file(const std::string& name, std::uint32_t width, std::uint32_t height) {
    return file(name, *encode_png(width, height, Bytes(std::size_t{width} * height * 4, 0x40)));
  }
  std::string files_clip(const std::vector<std::string>& paths) {
    return captured(ordered_json(paths).dump(), ClipKind::Files);
  }
  std::string picture(std::uint32_t width, std::uint32_t height, std::optional<Bytes> stored = std::nullopt) {
    const Bytes png = stored ? *stored : *encode_png(width, height, Bytes(std::size_t{width} * height * 4, 0x7f));
    auto blob = state_->blob_files->write_blob(Id::random_v4(), png);
    EXPECT_TRUE(blob);
    CapturedClip c;
    c.kind = ClipKind::Image;
    c.content = to_bytes(R"({"width":)" + std::to_string(width) + R"(,"height":)" + std::to_string(height) +
                         R"(,"format":"PNG","hash":")" + std::to_string(pictures_++) + "\"}");
    c.blob_path = *blob;
    auto out = insert_captured_clip(*state_->store, c, kStoreCommandNow);
    EXPECT_TRUE(out);
    return out ? id_text(out->clip.id) : "";
  }
  // The size of the thumbnail answered under `key`.
  std::pair<std::uint32_t, std::uint32_t> size_of(const ordered_json& answer, const std::string& key) {
    const std::string url = answer.at(key);
    const std::string prefix = "data:image/png;base64,";
    EXPECT_TRUE(url.starts_with(prefix));
    auto png = base64_decode(url.substr(prefix.size()));
    auto decoded = png ? decode_picture_rgba(*png) : std::nullopt;
    EXPECT_TRUE(decoded);
    return decoded ? std::pair{decoded->width, decoded->height} : std::pair{0u, 0u};
  }
  os::Desktop desktop_{env_.os_root()};
  int pictures_ = 0;
};

TEST_F(ClipThumbnailsTest, PicturesAreShrunkIntoTheBoxAndNeverEnlarged) {
  const std::string large = picture(1920, 1080);
  const std::string small = picture(100, 50);
  const ordered_json answer = value("clip_thumbnails", {{"ids", ordered_json::array({large, small, large})}});
  EXPECT_EQ(answer.size(), 2u) << "the same id twice answers under one key";
  EXPECT_EQ(size_of(answer, large), (std::pair{192u, 108u}));
  EXPECT_EQ(size_of(answer, small), (std::pair{100u, 50u}));
  EXPECT_EQ(state_->thumbnails->size(), 2u);
}

TEST_F(ClipThumbnailsTest, TextMaskedMissingAndBrokenClipsAreLeftOut) {
  const std::string text = clip("words", false);
  const std::string masked = picture(10, 10);
  EXPECT_EQ(exec("UPDATE clips SET visibility = 1 WHERE id = ?", masked), 1);
  const std::string broken = picture(10, 10, Bytes{1, 2, 3});
  const std::string missing = id_text(Id::random_v4());
  EXPECT_EQ(value("clip_thumbnails", {{"ids", ordered_json::array({text, masked, broken, missing})}}), ordered_json::object());
  EXPECT_EQ(state_->thumbnails->size(), 1u) << "only the broken picture is remembered, as having none";
  EXPECT_EQ(value("clip_thumbnails", {{"ids", ordered_json::array()}}), ordered_json::object());
  EXPECT_EQ(run("clip_thumbnails", {{"ids", ordered_json::array({text, "junk"})}}).text, "invalid clip id junk");
}

TEST_F(ClipThumbnailsTest, TheCacheIsEmptiedBeforeTheFiveHundredThirteenthClip) {
  for (int i = 0; i < 512; ++i) state_->thumbnails->insert(Id::random_v4(), Bytes{1});
  const std::string next = picture(4, 4);
  value("clip_thumbnails", {{"ids", ordered_json::array({next})}});
  EXPECT_EQ(state_->thumbnails->size(), 1u);
}

TEST_F(ClipThumbnailsTest, AFilesClipShowsTheFirstOfItsFourFirstFilesThatHasAThumbnail) {
  const std::string notes = file("notes.txt", Bytes{'h', 'i'});
  const std::string missing = (env_.local_app_data() / "missing.png").string();
  const std::string wide = png_file("wide.png", 400, 100);
  const std::string small = png_file("small.png", 30, 20);
  const std::string second = files_clip({notes, wide, small});
  const std::string fifth = files_clip({notes, missing, notes, missing, small});
  const std::string none = files_clip({notes});
  const std::string broken = captured("not a list", ClipKind::Files);
  const ordered_json answer = value("clip_thumbnails", {{"ids", ordered_json::array({second, fifth, none, broken})}});
  EXPECT_EQ(answer.size(), 1u) << answer.dump();
  EXPECT_EQ(size_of(answer, second), (std::pair{192u, 48u})) << "the second path's picture, fitted";
  EXPECT_EQ(state_->thumbnails->size(), 4u) << "those without a thumbnail are remembered too";
}

}  // namespace
}  // namespace qm::app
