#include "core/sync/received_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(SafeFileName, KeepsALastComponentWindowsCanCreate) {
  struct Case {
    std::string announced;
    std::string english, german;
  } cases[] = {
      {"a/b\\c.txt", "c.txt", "c.txt"},
      {"report?.pdf", "report.pdf", "report.pdf"},
      {"  name. .", "name", "name"},
      {"...", "File", "Datei"},
      {"..", "File", "Datei"},
      {"", "File", "Datei"},
      {"dir/", "File", "Datei"},
      {"\xe2\x80\xae\xe2\x80\x8b\xc2\xad", "File", "Datei"},  // format characters only
      {"CON", "_CON", "_CON"},
      {"com1.log", "_com1.log", "_com1.log"},
      {"lpt9", "_lpt9", "_lpt9"},
      {"Nul.tar.gz", "_Nul.tar.gz", "_Nul.tar.gz"},
      {"COM10.txt", "COM10.txt", "COM10.txt"},
      {"COM0.txt", "COM0.txt", "COM0.txt"},
      {"CONSOLE.txt", "CONSOLE.txt", "CONSOLE.txt"},
      {"con ", "_con", "_con"},
      {"C:\\Users\\x\\..\\evil.exe", "evil.exe", "evil.exe"},
      {"C:evil.exe", "Cevil.exe", "Cevil.exe"},
      {std::string("a\0b.txt", 7), "ab.txt", "ab.txt"},
      {"a\x7f\xc2\x85z", "az", "az"},
      {"<a>|\"b\"*.txt", "ab.txt", "ab.txt"},
      // A right-to-left override that would show "exe.txt" as "txt.exe" is dropped.
      {"invoice\xe2\x80\xaetxt.exe", "invoicetxt.exe", "invoicetxt.exe"},
      {"\xe3\x80\x80\xe2\x80\x83lead", "lead", "lead"},  // Unicode white space at the start
      {"trail\xe3\x80\x80", "trail\xe3\x80\x80", "trail\xe3\x80\x80"},  // only dots and spaces go at the end
      {"zw\xe2\x80\x8cj\xe2\x80\x8d.txt", "zw\xe2\x80\x8cj\xe2\x80\x8d.txt", "zw\xe2\x80\x8cj\xe2\x80\x8d.txt"},
      {"Gr\xc3\xbc\xc3\x9f" "e.txt", "Gr\xc3\xbc\xc3\x9f" "e.txt", "Gr\xc3\xbc\xc3\x9f" "e.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(safe_file_name(c.announced, true), c.english) << c.announced;
    EXPECT_EQ(safe_file_name(c.announced, false), c.german) << c.announced;
  }
}

TEST(SafeFileName, ALongNameIsCutAtACharacterBoundaryWithItsExtension) {
  std::string stem;
  while (stem.size() < 300) stem += "\xc3\xa4";  // two bytes a character
  const std::string name = safe_file_name(stem + ".txt", true);
  EXPECT_LE(name.size(), kMaxFileNameBytes);
  EXPECT_GE(name.size(), kMaxFileNameBytes - 1);
  EXPECT_TRUE(name.ends_with("\xc3\xa4.txt")) << name;
  const std::string no_extension = safe_file_name(stem, true);
  EXPECT_EQ(no_extension.size(), 254u);  // 255 would split a character
  // A cut that ends at a space or dot drops it, as the name's end always does.
  EXPECT_EQ(safe_file_name(std::string(254, 'x') + " " + std::string(50, 'y'), true), std::string(254, 'x'));
}

class CollisionFreePath : public ::testing::Test {
 protected:
  void take(const std::string& name) { std::ofstream(dir_.path() / name) << "user's"; }
  std::string chosen(std::string_view name) { return collision_free_path(dir_.path(), name).filename().string(); }
  testing::TempDir dir_;
};

TEST_F(CollisionFreePath, NumbersTheStemBeforeTheLastDot) {
  struct Case {
    std::vector<std::string> taken;
    std::string name, chosen;
  } cases[] = {
      {{}, "report.pdf", "report.pdf"},
      {{"report.pdf"}, "report.pdf", "report (2).pdf"},
      {{"report.pdf", "report (2).pdf"}, "report.pdf", "report (3).pdf"},
      {{"README"}, "README", "README (2)"},
      {{"a.b.c"}, "a.b.c", "a.b (2).c"},
      {{".hidden"}, ".hidden", ".hidden (2)"},
  };
  for (const auto& c : cases) {
    for (const auto& t : c.taken) take(t);
    EXPECT_EQ(chosen(c.name), c.chosen) << c.name;
    for (const auto& t : c.taken) fs::remove(dir_.path() / t);
  }
}

TEST_F(CollisionFreePath, ALinkCountsAsTaken) {
  fs::create_symlink(dir_.path() / "nowhere", dir_.path() / "a.txt");
  EXPECT_EQ(chosen("a.txt"), "a (2).txt");
}

TEST_F(CollisionFreePath, ANumberedLongNameStaysWithinTheLimit) {
  const std::string name = std::string(251, 'x') + ".txt";
  take(name);
  const std::string numbered = chosen(name);
  EXPECT_EQ(numbered.size(), kMaxFileNameBytes);
  EXPECT_TRUE(numbered.ends_with(" (2).txt")) << numbered;
}

// A file that appears after its name was found free is neither opened nor emptied: the created
// file takes the next number.
TEST_F(CollisionFreePath, CreatingNeverOpensAFileMadeInBetween) {
  const fs::path free = collision_free_path(dir_.path(), "photo.png");
  take("photo.png");  // another program, between the look and the write
  auto created = create_collision_free_file(dir_.path(), "photo.png");
  ASSERT_TRUE(created) << created.error().message();
  ::close(created->fd);
  EXPECT_EQ(created->path, dir_.path() / "photo (2).png");
  std::ifstream in(free);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "user's");
}

TEST_F(CollisionFreePath, CreatingInAMissingFolderFails) {
  auto created = create_collision_free_file(dir_.path() / "missing", "a.txt");
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace qm
