#include "core/bundle/log_export.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <archive.h>
#include <archive_entry.h>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "testing/temp_env.h"

extern char** environ;

namespace qm {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Log records of `size` bytes in all, each line a record of the program's form.
std::string records(std::size_t size, char fill = 'x') {
  const std::string line = "[2025-03-01][10:30:00][INFO] " + std::string(60, fill) + "\n";  // 90 bytes
  std::string out;
  while (out.size() + line.size() <= size) out += line;
  if (out.size() < size) out += std::string(size - out.size() - 1, fill) + "\n";  // a broken-off record's tail
  return out;
}

std::string text_of(const Bytes& bytes) { return std::string(as_text(bytes)); }

std::vector<LogFileEntry> walk_all(const fs::path& folder) {
  std::vector<LogFileEntry> out;
  LogFolderWalk walk = log_folder_walk(folder);
  while (auto entry = walk.next()) out.push_back(std::move(*entry));
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

// The archive's entries as libarchive reads them: name to content, in archive order.
std::vector<std::pair<std::string, std::string>> read_back(const Bytes& zip) {
  std::vector<std::pair<std::string, std::string>> out;
  archive* reader = archive_read_new();
  archive_read_support_format_zip(reader);
  EXPECT_EQ(archive_read_open_memory(reader, zip.data(), zip.size()), ARCHIVE_OK) << archive_error_string(reader);
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
    std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    const la_ssize_t got = archive_read_data(reader, content.data(), content.size());
    EXPECT_EQ(got, static_cast<la_ssize_t>(content.size())) << archive_error_string(reader);
    out.emplace_back(archive_entry_pathname(entry), std::move(content));
  }
  archive_read_free(reader);
  return out;
}

// `unzip -t` over the archive: its exit status (0 when every entry tests fine).
int unzip_test(const fs::path& zip) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "unzip", flag = "-tq", path = zip.string();
  char* argv[] = {program.data(), flag.data(), path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "unzip", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint32_t u16_at(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

TEST(LogFileName, AcceptsTheCurrentLogAndStampedFilesOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"quillmere.log", true},
      {"quillmere_2025-03-01_10-30-00.log", true},
      {"quillmere_20250301103000_____.log", true},
      {"quillmere_2025-03-01_10-30-0.log", false},   // an 18-character stamp
      {"quillmere_2025-03-01_10-30-000.log", false},  // 20
      {"quillmere_2025-03-01_10:30:00.log", false},
      {"quillmere-2025-03-01_10-30-00.log", false},
      {"Quillmere.log", false},
      {"Quillmere_2025-03-01_10-30-00.log", false},
      {"quillmere.txt", false},
      {"quillmere.log.1", false},
  };
  for (const auto& [name, accepted] : cases) EXPECT_EQ(is_log_file_name(name), accepted) << name;
}

TEST(LogFolderWalk, YieldsCompleteLinesOfLogFilesOnly) {
  testing::TempDir dir;
  write_file(dir.path() / "quillmere.log", "[2025-03-01][a]\n[2025-03-01][b] half");
  write_file(dir.path() / "quillmere_2025-03-01_10-30-00.log", "no line feed");
  write_file(dir.path() / "quillmere_2025-03-01_10-30-01.log", "");
  write_file(dir.path() / "Quillmere.log", "[2025-03-01][x]\n");
  write_file(dir.path() / "quillmere_2025-03-01_10-30-0.log", "[2025-03-01][x]\n");
  fs::create_directory(dir.path() / "quillmere_2025-03-01_10-30-02.log");
  const auto entries = walk_all(dir.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "quillmere.log");
  EXPECT_EQ(text_of(entries[0].content), "[2025-03-01][a]\n");
  EXPECT_TRUE(walk_all(dir.path() / "missing").empty());
}

TEST(LogSelection, KeepsTheNewestWholeAndCutsTheNextAtARecordStart) {
  const std::string current = records(2000);
  std::vector<LogFileEntry> entries = {
      {"quillmere_2025-02-27_09-00-00.log", to_bytes(records(400000, 'a'))},
      {"quillmere.log", to_bytes(current)},
      {"quillmere_2025-03-01_09-00-00.log", to_bytes(records(400000, 'c'))},
      {"quillmere_2025-02-28_09-00-00.log", to_bytes(records(400000, 'b'))},
  };
  const std::vector<LogFileEntry> kept = select_log_entries(entries);
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].name, "quillmere_2025-02-27_09-00-00.log");
  EXPECT_EQ(kept[1].name, "quillmere_2025-02-28_09-00-00.log");
  EXPECT_EQ(kept[2].name, "quillmere_2025-03-01_09-00-00.log");
  EXPECT_EQ(kept[3].name, "quillmere.log");
  EXPECT_EQ(kept[1].content.size(), 400000u);
  EXPECT_EQ(kept[2].content.size(), 400000u);
  EXPECT_EQ(text_of(kept[3].content), current);
  const std::string cut = text_of(kept[0].content);
  EXPECT_TRUE(cut.starts_with("[2025-03-01][")) << cut.substr(0, 20);
  EXPECT_TRUE(std::string_view(records(400000, 'a')).ends_with(cut));
  std::size_t total = 22;
  for (const auto& e : kept) total += e.content.size() + 2 * e.name.size() + 76;
  EXPECT_LE(total, kLogArchiveLimit);
  // The first record start that fits: one line longer would not.
  EXPECT_GT(total + 90, kLogArchiveLimit);
  EXPECT_EQ(log_zip_archive(kept).size(), total);
}

TEST(LogSelection, EndsAtAFileWhoseTailHoldsNoRecordStart) {
  std::vector<LogFileEntry> entries = {
      {"quillmere.log", to_bytes(records(3'000'000))},
      {"quillmere_2025-02-27_09-00-00.log", to_bytes(records(100))},
  };
  const auto kept = select_log_entries(entries);
  ASSERT_EQ(kept.size(), 1u);  // the current log cut, nothing older after it
  EXPECT_EQ(kept[0].name, "quillmere.log");
  EXPECT_GT(kept[0].content.size(), kLogArchiveLimit - 200);

  // One record start-free line larger than the budget: left out, and the earlier file with it.
  entries = {{"quillmere.log", to_bytes(std::string(2'000'000, 'x') + "\n")},
             {"quillmere_2025-02-27_09-00-00.log", to_bytes(records(100))}};
  EXPECT_TRUE(select_log_entries(entries).empty());
}

TEST(LogZipArchive, ReadsBackInCommonToolsWithZeroTimes) {
  testing::TempDir dir;
  const std::vector<LogFileEntry> entries = {
      {"quillmere_2025-02-27_09-00-00.log", to_bytes(records(5000, 'a'))},
      {"quillmere.log", to_bytes("[2025-03-01][10:30:00] one\n")},
  };
  const Bytes zip = log_zip_archive(entries);
  const auto back = read_back(zip);
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].first, entries[i].name);
    EXPECT_EQ(back[i].second, text_of(entries[i].content));
  }
  // Local headers and central records carry time 0 and date 0; the end record counts both.
  EXPECT_EQ(u32_at(zip, 0), 0x04034B50u);
  EXPECT_EQ(u16_at(zip, 10), 0u);
  EXPECT_EQ(u16_at(zip, 12), 0u);
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(u32_at(zip, end), 0x06054B50u);
  EXPECT_EQ(u16_at(zip, end + 10), 2u);
  const std::size_t directory = u32_at(zip, end + 16);
  EXPECT_EQ(u32_at(zip, directory), 0x02014B50u);
  EXPECT_EQ(u16_at(zip, directory + 12), 0u);
  EXPECT_EQ(u16_at(zip, directory + 14), 0u);
  EXPECT_EQ(u32_at(zip, directory + 16), u32_at(zip, 14));  // the same CRC-32 twice

  const fs::path path = dir.path() / "log.zip";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  EXPECT_EQ(unzip_test(path), 0);
}

TEST(LogZipArchive, CarriesTheCommonCrc32) {
  // The check value of CRC-32 (the reflected 0xEDB88320, ones in and out) over "123456789".
  const Bytes zip = log_zip_archive(std::vector<LogFileEntry>{{"quillmere.log", to_bytes("123456789")}});
  EXPECT_EQ(u32_at(zip, 14), 0xCBF43926u);
}

}  // namespace
}  // namespace qm
