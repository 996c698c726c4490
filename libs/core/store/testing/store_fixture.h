#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/id.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/connection.h"
#include "core/store/sqlite_clip_store.h"
#include "testing/temp_env.h"

namespace qm::testing {

// A clock the test moves by hand.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimeMs start = 1'700'000'000'000) : now_(start) {}
  TimeMs now_ms() const override { return now_.load(); }
  void set(TimeMs at) { now_ = at; }
  void advance(TimeMs by) { now_ += by; }

 private:
  std::atomic<TimeMs> now_;
};

// A clip row written straight into the table, as an older program or a damaged file left it.
struct RawClip {
  std::string id = id_text(Id::random_v4());
  std::int64_t type = 0;
  std::string content;
  std::optional<std::string> title = std::nullopt;
  std::int64_t visibility = 0;
  std::int64_t created_at = 1'700'000'000'000;
  std::int64_t pinned = 0;
  std::optional<std::string> blob_path = std::nullopt;
  const ContentCipher* seal_with = nullptr;  // another key's cipher, for undecryptable rows
};

// A real data folder with a real encrypted store in it.
class StoreFixture {
 public:
  StoreFixture();

  // Opens (or reopens) the store on the fixture's database and migrates it.
  std::shared_ptr<SqliteClipStore> open();
  // The open store; open() must have run.
  SqliteClipStore& store() { return *store_; }
  void close() { store_.reset(); }

  const std::filesystem::path& db_path() const { return db_path_; }
  std::filesystem::path data_dir() const { return env_.data_dir(); }
  const ContentCipher& cipher() const { return *cipher_; }
  std::shared_ptr<ContentCipher> shared_cipher() const { return cipher_; }
  ManualClock& clock() { return *clock_; }
  std::shared_ptr<ManualClock> shared_clock() const { return clock_; }
  std::shared_ptr<SqliteClipStore> shared_store() const { return store_; }

  // Writes a clip row directly; returns its rowid.
  std::int64_t insert_raw(Connection& db, const RawClip& clip);
  std::int64_t insert_raw(const RawClip& clip);

  // (id, text) of every clip's search row as searches see it, by rowid: the search text of each
  // clip that has one, the indexes checked to give the clip as a candidate of that text.
  std::vector<std::pair<std::string, std::string>> search_rows();
  // The search text of one clip among them; "<none>" when it has none.
  std::string search_text(const Id& id);

 private:
  TempEnv env_;
  std::filesystem::path db_path_;
  std::shared_ptr<ContentCipher> cipher_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<SqliteClipStore> store_;
};

// Runs one statement on a connection, failing the test on error.
void exec(Connection& db, const std::string& sql);
// Column 0 of the first row as an integer.
std::int64_t query_int(Connection& db, const std::string& sql);

}  // namespace qm::testing
