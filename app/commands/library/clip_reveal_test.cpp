#include "app/commands/library/library_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/testing/store_command_fixture.h"
#include "base/atomic_file.h"

namespace qm::app {
namespace {

using nlohmann::ordered_json;

class ClipRevealTest : public StoreCommandTest {
 protected:
  ClipRevealTest() {
    folder_ = env_.data_dir().parent_path() / "My Files";
    std::filesystem::create_directories(folder_);
    EXPECT_TRUE(write_file_atomic(folder_ / "a b%.txt", std::string_view("a")));
    EXPECT_TRUE(write_file_atomic(folder_ / "second.txt", std::string_view("b")));
  }
  std::string files(const std::vector<std::string>& paths) {
    return captured(ordered_json(paths).dump(), ClipKind::Files);
  }
  ordered_json reveal(const std::string& id) { return value("clip_reveal", {{"id", id}}); }
  std::filesystem::path folder_;
};

TEST_F(ClipRevealTest, ShowsTheFirstFileAsOneFileUri) {
  const std::string first = (folder_ / "a b%.txt").string();
  EXPECT_EQ(reveal(files({first, (folder_ / "second.txt").string()})), true);
  const auto opened = shell_.opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].kind, "folder");
  EXPECT_TRUE(opened[0].value.starts_with("file:///")) << opened[0].value;
  EXPECT_TRUE(opened[0].value.ends_with("/My%20Files/a%20b%25.txt")) << opened[0].value;
  EXPECT_TRUE(take_events().empty());
}

TEST_F(ClipRevealTest, OnlyAPlainAbsolutePathIsHandedOver) {
  const std::string real = (folder_ / "second.txt").string();
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"relative/second.txt", real},
      {"\\\\?\\C:\\Windows\\notepad.exe"},
      {"\\\\.\\PhysicalDrive0"},
      {"//./pipe/x"},
      {real + "\n--new-window"},
      {"/tmp/a\u0085b"},
      {""},
  };
  for (const auto& paths : refused) EXPECT_EQ(reveal(files(paths)), false) << ordered_json(paths).dump();
  EXPECT_EQ(reveal(captured("not a list", ClipKind::Files)), false);
  EXPECT_EQ(reveal(clip(real)), false);  // a text clip holds no file
  const std::string masked = files({real});
  EXPECT_EQ(value("clip_mask", {{"id", masked}}), true);
  EXPECT_EQ(reveal(masked), false);
  EXPECT_EQ(reveal(id_text(Id::random_v4())), false);
  EXPECT_TRUE(shell_.opened().empty());
}

TEST_F(ClipRevealTest, AFileDeletedSinceIsTheOpenersError) {
  const std::filesystem::path gone = folder_ / "gone.txt";
  const Answer answer = run("clip_reveal", {{"id", files({gone.string(), (folder_ / "second.txt").string()})}});
  EXPECT_EQ(answer, Answer::failure("the file " + gone.string() + " cannot be shown: it does not exist"));
  EXPECT_TRUE(shell_.opened().empty());
}

}  // namespace
}  // namespace qm::app
