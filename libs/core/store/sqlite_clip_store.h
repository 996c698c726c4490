#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "base/clock.h"
#include "core/crypto/content_cipher.h"
#include "core/store/clip_store.h"
#include "core/store/clips/captured_clip.h"
#include "core/store/db/clip_database.h"
#include "core/store/db/connection.h"
#include "core/store/search/clip_query.h"

namespace qm {

// The store object of a run (one per process): the clip database published through the shared
// ClipStore interface. Each operation is the free function of the same name over the database;
// start-up shares the object with every subsystem by reference counting.
class SqliteClipStore final : public ClipStore, public ClipDatabase {
 public:
  SqliteClipStore(Connection db, std::shared_ptr<const ContentCipher> cipher, std::shared_ptr<const Clock> clock,
                  std::filesystem::path database_path);

  // The ClipStore operations, in their slots.
  std::expected<void, StoreError> migrate_and_index() override;
  // The start's share of migrate_and_index: the schema brought to the current version and an
  // empty search table, not complete; searches read the clips until start_search_rebuild's
  // thread has filled it.
  std::expected<void, StoreError> migrate();
  // Starts the search table's rebuild on a thread of its own ("search index"); the store stops
  // and joins it when it goes. The thread first loads the table's snapshot when it matches the
  // database, and rebuilds only when it does not. A failed rebuild is logged; searches go on
  // reading the clips.
  void start_search_rebuild();
  // The exit's share: the complete table's snapshot written beside the database (see
  // search_snapshot.h); a failure is logged, and the next start rebuilds.
  void write_search_snapshot();
  std::filesystem::path search_snapshot_path() const;
  // The rebuild itself, on the calling thread (rebuild_search_table_beside); store_flag is true
  // once it has handed its table over.
  std::expected<void, StoreError> rebuild_search_index(std::stop_token stop,
                                                       const std::function<void()>& filled = {});
  bool store_flag() const override { return index_ready_.load(); }
  std::expected<InsertOutcome, StoreError> insert_captured(CapturedClip captured) override;
  std::expected<std::vector<Clip>, StoreError> query_clips(const ClipQuery& query) override;
  std::expected<std::optional<Clip>, StoreError> get_clip(const Id& clip_id) override;
  std::expected<std::optional<RichParts>, StoreError> rich_formats(const Id& clip_id) override;
  std::expected<void, StoreError> touch_clip(const Id& clip_id) override;
  std::expected<void, StoreError> set_pinned(const Id& clip_id, bool pinned) override;
  std::expected<std::optional<OriginalContent>, StoreError> original_content(const Id& clip_id) override;
  std::expected<EditOutcome, StoreError> merge_clip_into(const Id& clip_id, std::string_view text, bool masked,
                                                         const std::optional<MaskedBy>& reason,
                                                         bool without_own_rules) override;
  std::expected<std::optional<Clip>, StoreError> remove_clips(const Id& clip_id) override;
  std::expected<std::optional<RemovedClip>, StoreError> remove_clip(const Id& clip_id) override;
  std::expected<bool, StoreError> restore_clip(const RemovedClip& removed) override;
  // remove_clip for many clips, several to a transaction (remove_each_clip).
  std::vector<std::expected<std::optional<RemovedClip>, StoreError>> remove_each_clip(std::span<const Id> clip_ids);
  std::expected<std::optional<Id>, StoreError> find_by_hash(ClipKind kind, ByteView content) override;
  std::expected<std::vector<std::string>, StoreError> blob_paths() override;
  std::expected<std::vector<Clip>, StoreError> clear_history(bool only_unsaved) override;
  std::expected<std::vector<Id>, StoreError> unsaved_ids() override;
  std::expected<std::vector<Clip>, StoreError> prune(const PruneRule& rule) override;
  std::expected<std::uint64_t, StoreError> count_prunable(const PruneRule& rule) override;
  std::expected<std::vector<RecentSourceApp>, StoreError> recent_source_apps(std::uint64_t limit) override;
  std::expected<std::vector<ClipSource>, StoreError> recent_clip_sources(std::uint64_t limit) override;
  std::expected<std::uint64_t, StoreError> count_clips() override;
  std::expected<void, StoreError> clips_for_masking(const MaskingVisitor& visit) override;
  std::expected<std::uint64_t, StoreError> mask_by_rule(const std::vector<Id>& clip_ids,
                                                        const std::optional<MaskedBy>& reason) override;
  std::expected<std::uint64_t, StoreError> count_without_own_rules() override;
  std::expected<std::uint64_t, StoreError> reset_without_own_rules() override;

 private:
  // A search that comes while the snapshot is loaded waits for it (a bounded wait, shorter than
  // reading every clip) rather than reading the clips.
  void wait_for_snapshot();
  void snapshot_done();

  std::atomic<bool> index_ready_{false};
  std::mutex snapshot_mutex_;
  std::condition_variable snapshot_done_;
  bool snapshot_loading_ = false;
  std::jthread rebuild_;  // last: stopped and joined before the database goes
};

// Opens (creating when missing) the database and sets the connection up: write-ahead log,
// normal synchronisation, temporary tables in memory, foreign keys enforced.
std::expected<std::shared_ptr<SqliteClipStore>, StoreError> open_store(const std::filesystem::path& database_path,
                                                                      std::shared_ptr<const ContentCipher> cipher,
                                                                      std::shared_ptr<const Clock> clock);

}  // namespace qm
