#include "core/crypto/master_key_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "core/crypto/data_folder.h"
#include "os/simulated/desktop.h"
#include "os/simulated/simulated_protect.h"
#include "platform/data_protection/system_data_protection.h"
#include "testing/log_capture.h"
#include "testing/temp_env.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using spdlog::level::level_enum;

class MasterKeyStoreTest : public ::testing::Test {
 protected:
  std::shared_ptr<StartupPaths> paths() {
    return std::make_shared<StartupPaths>(dir(), std::make_shared<platform::SystemDataProtection>(desktop_.protect()));
  }
  fs::path dir() const { return env_.data_dir(); }
  void put(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(write_file_atomic(file, text));
  }
  std::vector<fs::path> recovery_folders() const {
    std::vector<fs::path> out;
    if (!fs::exists(dir())) return out;
    for (const auto& e : fs::directory_iterator(dir()))
      if (e.path().filename().string().starts_with("unreadable-")) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string key_path() const { return (dir() / "master.key").string(); }

  testing::TempEnv env_;
  testing::LogCapture log_;
  os::Desktop desktop_;
};

TEST_F(MasterKeyStoreTest, FreshProfileMakesAKeyAndMovesNothing) {
  auto p = paths();
  MasterKeyStore store(p);
  auto key = store.load_or_create();
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_TRUE(log_.has(level_enum::info, key_path() + ": creating a new master key"));
  for (const char* sub : {"blobs", "icons", "logs"}) EXPECT_TRUE(fs::is_directory(dir() / sub)) << sub;
  EXPECT_TRUE(recovery_folders().empty());
  EXPECT_FALSE(store.recovered_data_folder());
  EXPECT_FALSE(store.data_set_aside());

  // The file holds exactly the wrapped key: it unwraps to the 32 bytes handed out.
  auto wrapped = read_file(dir() / "master.key").value();
  auto unwrapped = platform::SystemDataProtection(desktop_.protect()).dpapi_unprotect(wrapped).value();
  EXPECT_EQ(unwrapped, Bytes(key->bytes.begin(), key->bytes.end()));
  EXPECT_FALSE(fs::exists(dir() / "master.key.tmp"));

  // Cached in this store; read back unchanged by the next start.
  EXPECT_EQ(store.load_or_create().value(), *key);
  EXPECT_EQ(MasterKeyStore(paths()).load_or_create().value(), *key);
  EXPECT_TRUE(recovery_folders().empty());
}

TEST_F(MasterKeyStoreTest, MissingKeyWithEncryptedDataSetsTheDataAside) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // relative to the data folder
  } cases[] = {
      {"database and companions", {"quillmere.db", "quillmere.db-wal", "quillmere.db-shm", "blobs/a.bin", "received/r.txt"}},
      {"only the write-ahead log", {"quillmere.db-wal"}},
      {"only a payload file", {"blobs/a.bin"}},
  };
  for (const auto& c : cases) {
    testing::TempEnv env;
    testing::LogCapture log;
    fs::path data = env.data_dir();
    for (const auto& f : c.files) {
      fs::create_directories((data / f).parent_path());
      ASSERT_TRUE(write_file_atomic(data / f, std::string_view(f)));
    }
    auto p = std::make_shared<StartupPaths>(data, std::make_shared<platform::SystemDataProtection>(desktop_.protect()));
    MasterKeyStore store(p);
    ASSERT_TRUE(store.load_or_create()) << c.name;
    EXPECT_TRUE(log.has(level_enum::warn, "master key is missing; preserving existing encrypted data for recovery"))
        << c.name;
    auto folder = store.recovered_data_folder();
    ASSERT_TRUE(folder) << c.name;
    EXPECT_TRUE(store.data_set_aside());
    EXPECT_TRUE(log.has(level_enum::warn, "moved unreadable data to " + folder->string())) << c.name;
    for (const auto& f : c.files) {
      auto kept = read_file(*folder / f);
      ASSERT_TRUE(kept) << c.name << " " << f;
      EXPECT_EQ(as_text(*kept), f);
      EXPECT_FALSE(fs::exists(data / f)) << c.name << " " << f;
    }
    EXPECT_TRUE(fs::is_empty(data / "blobs")) << c.name;
    EXPECT_TRUE(fs::exists(data / "master.key")) << c.name;
  }
}

TEST_F(MasterKeyStoreTest, MissingKeyWithEmptyBlobsIsAFreshProfile) {
  fs::create_directories(dir() / "blobs");
  MasterKeyStore store(paths());
  ASSERT_TRUE(store.load_or_create());
  EXPECT_TRUE(log_.has(level_enum::info, key_path() + ": creating a new master key"));
  EXPECT_TRUE(recovery_folders().empty());
}

TEST_F(MasterKeyStoreTest, KeyThatCannotBeUsedIsSetAsideWithTheData) {
  auto first = MasterKeyStore(paths()).load_or_create();
  ASSERT_TRUE(first);
  put(dir() / "quillmere.db", "db");
  auto old_key_file = read_file(dir() / "master.key").value();

  desktop_.set_current_user("another-windows-user");  // the key was copied from someone else
  testing::LogCapture log;
  MasterKeyStore store(paths());
  auto key = store.load_or_create();
  ASSERT_TRUE(key) << key.error().text();
  EXPECT_TRUE(log.has(level_enum::err,
                      key_path() + ": cannot unwrap the master key: CryptUnprotectData: Win32 error 0x8007000d"));
  EXPECT_NE(*key, *first);
  auto folder = store.recovered_data_folder().value();
  EXPECT_EQ(read_file(folder / "master.key").value(), old_key_file);
  EXPECT_TRUE(fs::exists(folder / "quillmere.db"));
  EXPECT_FALSE(fs::exists(dir() / "quillmere.db"));
  EXPECT_NE(read_file(dir() / "master.key").value(), old_key_file);
}

TEST_F(MasterKeyStoreTest, KeyOfTheWrongLengthIsSetAside) {
  fs::create_directories(dir());
  auto short_key = platform::SystemDataProtection(desktop_.protect()).dpapi_protect(Bytes(16, 3)).value();
  ASSERT_TRUE(write_file_atomic(dir() / "master.key", ByteView(short_key)));
  MasterKeyStore store(paths());
  ASSERT_TRUE(store.load_or_create());
  EXPECT_TRUE(log_.has(level_enum::err, key_path() + ": unwrapped master key has 16 bytes instead of 32"));
  ASSERT_EQ(recovery_folders().size(), 1u);
  EXPECT_EQ(read_file(recovery_folders()[0] / "master.key").value(), short_key);
}

TEST_F(MasterKeyStoreTest, KeyFileThatCannotBeReadStopsWithoutMovingAnything) {
  put(dir() / "quillmere.db", "db");
  fs::create_directories(dir() / "master.key");  // exists, but reading it fails
  MasterKeyStore store(paths());
  auto key = store.load_or_create();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, StoreError::Kind::Io);
  EXPECT_TRUE(recovery_folders().empty());
  EXPECT_TRUE(fs::exists(dir() / "quillmere.db"));
}

TEST_F(MasterKeyStoreTest, WrappingFailureIsACryptoErrorAndWritesNoKey) {
  desktop_.protect().set_failure(os::kErrorAccessDenied);
  MasterKeyStore store(paths());
  auto key = store.load_or_create();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(), "crypto: CryptProtectData: Win32 error 0x80070005");
  EXPECT_FALSE(fs::exists(dir() / "master.key"));
  // A later attempt, with the protection working again, succeeds: failures are not cached.
  desktop_.protect().set_failure(std::nullopt);
  EXPECT_TRUE(store.load_or_create());
}

TEST_F(MasterKeyStoreTest, PassingDataProtectionFailureMovesNothingAndFailsTheStart) {
  auto first = MasterKeyStore(paths()).load_or_create();
  ASSERT_TRUE(first);
  put(dir() / "quillmere.db", "db");
  put(dir() / "blobs" / "a.bin", "a");
  auto key_file = read_file(dir() / "master.key").value();

  for (std::uint32_t error : {os::kErrorAccessDenied, 1722u /* the service is unavailable */}) {
    desktop_.protect().set_failure(error);
    testing::LogCapture log;
    MasterKeyStore store(paths());
    auto key = store.load_or_create();
    ASSERT_FALSE(key) << error;
    const std::string line = key_path() + ": cannot unwrap the master key: CryptUnprotectData: Win32 error " +
                             fmt::format("{:#x}", 0x80070000u | error);
    EXPECT_EQ(key.error().text(), "crypto: " + line);
    EXPECT_TRUE(log.has(level_enum::err, line));
    EXPECT_TRUE(recovery_folders().empty());
    EXPECT_FALSE(store.recovered_data_folder());
    EXPECT_EQ(read_file(dir() / "master.key").value(), key_file);
    EXPECT_TRUE(fs::exists(dir() / "quillmere.db"));
    EXPECT_TRUE(fs::exists(dir() / "blobs" / "a.bin"));
  }
  // Once the service answers again, the same key opens the same history.
  desktop_.protect().set_failure(std::nullopt);
  EXPECT_EQ(MasterKeyStore(paths()).load_or_create().value(), *first);
  EXPECT_TRUE(recovery_folders().empty());
}

TEST_F(MasterKeyStoreTest, NewKeyIsWrappedBeforeAnyDataIsSetAside) {
  put(dir() / "quillmere.db", "db");  // no key: the data would be set aside
  desktop_.protect().set_failure(os::kErrorAccessDenied);
  MasterKeyStore store(paths());
  auto key = store.load_or_create();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().text(), "crypto: CryptProtectData: Win32 error 0x80070005");
  EXPECT_TRUE(recovery_folders().empty());
  EXPECT_EQ(as_text(read_file(dir() / "quillmere.db").value()), "db");
  EXPECT_FALSE(fs::exists(dir() / "master.key"));
}

TEST_F(MasterKeyStoreTest, DataFoldersAreOpenToTheUserOnly) {
  fs::create_directories(dir() / "blobs");
  fs::permissions(dir(), fs::perms::all);  // as an earlier version left them
  fs::permissions(dir() / "blobs", fs::perms::all);
  put(dir() / "quillmere.db", "db");
  MasterKeyStore store(paths());
  ASSERT_TRUE(store.load_or_create());
  for (const fs::path& folder : {dir(), dir() / "blobs", dir() / "icons", dir() / "logs", *store.recovered_data_folder()})
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
  EXPECT_EQ(fs::status(dir() / "master.key").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MasterKeyStoreTest, SetAsideMovesExactlyWhatIsThere) {
  put(dir() / "quillmere.db", "db");
  put(dir() / "blobs" / "x.bin", "x");
  put(dir() / "settings.json", "{}");
  auto p = paths();
  auto key = set_aside_unreadable_data(*p);
  ASSERT_TRUE(key) << key.error().text();
  auto folder = p->recovered_data_folder().value();
  EXPECT_TRUE(p->data_set_aside());
  EXPECT_EQ(folder.parent_path(), dir());
  std::vector<std::string> moved;
  for (const auto& e : fs::directory_iterator(folder)) moved.push_back(e.path().filename().string());
  std::sort(moved.begin(), moved.end());
  EXPECT_EQ(moved, (std::vector<std::string>{"blobs", "quillmere.db"}));
  EXPECT_TRUE(fs::exists(folder / "blobs" / "x.bin"));
  EXPECT_TRUE(fs::exists(dir() / "settings.json"));
  for (const char* sub : {"blobs", "icons", "logs"}) EXPECT_TRUE(fs::is_directory(dir() / sub)) << sub;
  auto wrapped = read_file(dir() / "master.key").value();
  EXPECT_EQ(platform::SystemDataProtection(desktop_.protect()).dpapi_unprotect(wrapped).value(), Bytes(key->bytes.begin(), key->bytes.end()));
  auto name = folder.filename().string();
  ASSERT_EQ(name.size(), std::string("unreadable-").size() + 14);
  EXPECT_TRUE(std::all_of(name.begin() + 11, name.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
}

TEST_F(MasterKeyStoreTest, SecondSetAsideInTheSameSecondNeverOverwritesTheFirst) {
  // Both stamps this test can run in are taken already, as by a set-aside a moment earlier.
  std::string now = timestamp_compact();
  for (const std::string& stamp : {now, std::string( format_utc(system_now_ms() + 1000, "%Y%m%d%H%M%S"))})
    put(dir() / ("unreadable-" + stamp) / "quillmere.db", "earlier");
  put(dir() / "quillmere.db", "later");
  auto p = paths();
  ASSERT_TRUE(set_aside_unreadable_data(*p));
  auto folder = p->recovered_data_folder().value();
  EXPECT_EQ(as_text(read_file(folder / "quillmere.db").value()), "later");
  for (const auto& f : recovery_folders()) {
    if (f == folder) continue;
    EXPECT_EQ(as_text(read_file(f / "quillmere.db").value()), "earlier") << f;
  }
  EXPECT_EQ(recovery_folders().size(), 3u);
}

TEST(TimestampCompact, IsFourteenDigitsOfUtc) {
  auto stamp = timestamp_compact();
  ASSERT_EQ(stamp.size(), 14u);
  EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char ch) { return ch >= '0' && ch <= '9'; }));
  EXPECT_EQ(format_utc(0, "%Y%m%d%H%M%S"), "19700101000000");
}

TEST_F(MasterKeyStoreTest, WritingAKeyAnewReplacesTheFileOnlyOnceItIsSealed) {
  auto p = paths();
  const MasterKey key = MasterKeyStore(p).load_or_create().value();
  const Bytes before = read_file(dir() / "master.key").value();

  desktop_.protect().set_failure(os::kErrorAccessDenied);
  auto failed = write_master_key(*p, key);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(), "crypto: CryptProtectData: Win32 error 0x80070005");
  EXPECT_EQ(read_file(dir() / "master.key").value(), before);

  desktop_.protect().set_failure(std::nullopt);
  ASSERT_TRUE(write_master_key(*p, key));
  const Bytes after = read_file(dir() / "master.key").value();
  EXPECT_NE(after, before);  // sealed anew
  EXPECT_EQ(platform::SystemDataProtection(desktop_.protect()).dpapi_unprotect(after).value(),
            Bytes(key.bytes.begin(), key.bytes.end()));
  EXPECT_FALSE(fs::exists(dir() / "master.key.tmp"));
}

}  // namespace
}  // namespace qm
