#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "core/crypto/content_cipher.h"
#include "core/store/clip_store.h"
#include "core/store/db/connection.h"

namespace qm {

// The one store object of a run: the connection to "quillmere.db", the cipher, the clock and the
// one lock that guards the connection. Direct operations of the store live beside it as free
// functions over `SqliteClipStore&`; they take the lock once through `lock()` and hand the
// locked connection to the shared building blocks, which never lock again.
class SqliteClipStore final : public ClipStore {
 public:
  // The held store lock with what an operation works on.
  class Locked {
   public:
    Connection& db() { return *db_; }
    const ContentCipher& cipher() const { return *cipher_; }
    const Clock& clock() const { return *clock_; }

   private:
    friend class SqliteClipStore;
    Locked(std::unique_lock<std::mutex> lock, Connection& db, const ContentCipher& cipher, const Clock& clock)
        : lock_(std::move(lock)), db_(&db), cipher_(&cipher), clock_(&clock) {}
    std::unique_lock<std::mutex> lock_;
    Connection* db_;
    const ContentCipher* cipher_;
    const Clock* clock_;
  };

  SqliteClipStore(Connection db, std::shared_ptr<const ContentCipher> cipher, std::shared_ptr<const Clock> clock,
                  std::filesystem::path database_path);

  Locked lock();
  const ContentCipher& cipher() const { return *cipher_; }
  const std::shared_ptr<const ContentCipher>& shared_cipher() const { return cipher_; }
  const Clock& clock() const { return *clock_; }
  // The folder beside the database that holds the payload files.
  std::filesystem::path blobs_dir() const { return database_path_.parent_path() / "blobs"; }

  std::expected<void, StoreError> migrate_and_index() override;
  bool store_flag() const override { return index_ready_.load(); }
  std::expected<InsertOutcome, StoreError> insert_captured(CapturedClip captured) override;  // capture.cpp
  std::expected<std::vector<Clip>, StoreError> query_clips(const ClipQuery& query) override;  // clip_query.cpp
  std::expected<std::optional<Clip>, StoreError> get_clip(const Id& clip_id) override;       // clip_row.cpp
  std::expected<std::optional<RichParts>, StoreError> rich_formats(const Id& clip_id) override;
  std::expected<void, StoreError> touch_clip(const Id& clip_id) override;  // deleting.cpp
  std::expected<void, StoreError> set_pinned(const Id& clip_id, bool pinned) override;  // marks.cpp
  // editing.cpp
  std::expected<std::optional<OriginalContent>, StoreError> original_content(const Id& clip_id) override;
  std::expected<EditOutcome, StoreError> merge_clip_into(const Id& clip_id, std::string_view text, bool masked,
                                                         const std::optional<MaskedBy>& reason,
                                                         bool without_own_rules) override;
  // deleting.cpp
  std::expected<std::optional<Clip>, StoreError> remove_clips(const Id& clip_id) override;
  std::expected<std::optional<RemovedClip>, StoreError> remove_clip(const Id& clip_id) override;
  // restoring.cpp
  std::expected<bool, StoreError> restore_clip(const RemovedClip& removed) override;
  std::expected<std::optional<Id>, StoreError> find_by_hash(ClipKind kind, ByteView content) override;
  std::expected<std::vector<std::string>, StoreError> blob_paths() override;
  std::expected<std::vector<Clip>, StoreError> clear_history(bool only_unsaved) override;  // deleting.cpp
  std::expected<std::vector<Id>, StoreError> unsaved_ids() override;                       // marks.cpp
  // deleting.cpp
  std::expected<std::vector<Clip>, StoreError> prune(const PruneRule& rule) override;
  std::expected<std::uint64_t, StoreError> count_prunable(const PruneRule& rule) override;
  // clip_sources.cpp
  std::expected<std::vector<RecentSourceApp>, StoreError> recent_source_apps(std::uint64_t limit) override;
  std::expected<std::vector<ClipSource>, StoreError> recent_clip_sources(std::uint64_t limit) override;
  std::expected<std::uint64_t, StoreError> count_clips() override;  // deleting.cpp
  std::expected<void, StoreError> clips_for_masking(const MaskingVisitor& visit) override;  // masking.cpp
  std::expected<std::uint64_t, StoreError> mask_by_rule(const std::vector<Id>& clip_ids,
                                                        const std::optional<MaskedBy>& reason) override;
  std::expected<std::uint64_t, StoreError> count_without_own_rules() override;
  std::expected<std::uint64_t, StoreError> reset_without_own_rules() override;

 private:
  std::shared_ptr<const ContentCipher> cipher_;
  std::shared_ptr<const Clock> clock_;
  std::filesystem::path database_path_;
  std::mutex mutex_;
  Connection db_;
  std::atomic<bool> index_ready_{false};
};

// Opens (creating when missing) the database and sets the connection up: write-ahead log,
// normal synchronisation, temporary tables in memory, foreign keys enforced.
std::expected<std::shared_ptr<SqliteClipStore>, StoreError> open_store(const std::filesystem::path& database_path,
                                                                      std::shared_ptr<const ContentCipher> cipher,
                                                                      std::shared_ptr<const Clock> clock);

}  // namespace qm
