#include "core/store/db/search_row_opener.h"

#include <fmt/format.h>

#include "base/expected_macros.h"
#include "base/thread_name.h"

namespace qm {

namespace {

// Opened batches waiting for their insert; the threads pause beyond that, so that the plain
// texts in memory stay few when the inserts are the slower side.
constexpr std::size_t kOpenedAhead = 8;

}  // namespace

SearchRowOpener::SearchRowOpener(const ContentCipher& cipher) : cipher_(cipher) {
  for (std::size_t i = 0; i < kThreads; ++i)
    threads_[i] = std::jthread([this, i](std::stop_token stop) { run(stop, i); });
}

void SearchRowOpener::push(std::vector<SealedSearchRow> batch) {
  {
    std::lock_guard lock(mutex_);
    sealed_.push_back(std::move(batch));
  }
  changed_.notify_all();
}

void SearchRowOpener::finish() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  changed_.notify_all();
}

std::expected<std::optional<std::vector<SearchEntry>>, StoreError> SearchRowOpener::next() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return opened_.contains(handed_out_) || failure_ || running_ == 0; });
  return take(lock);
}

std::expected<std::optional<std::vector<SearchEntry>>, StoreError> SearchRowOpener::next_ready() {
  std::unique_lock lock(mutex_);
  return take(lock);
}

std::expected<std::optional<std::vector<SearchEntry>>, StoreError> SearchRowOpener::take(
    std::unique_lock<std::mutex>& lock) {
  if (auto it = opened_.find(handed_out_); it != opened_.end()) {
    auto batch = std::move(it->second);
    opened_.erase(it);
    ++handed_out_;
    lock.unlock();
    changed_.notify_all();
    return std::optional<std::vector<SearchEntry>>{std::move(batch)};
  }
  if (failure_) return std::unexpected(*failure_);
  return std::optional<std::vector<SearchEntry>>{};
}

ShortWordIndex::Table SearchRowOpener::take_table() {
  for (std::size_t i = 1; i < kThreads; ++i) tables_[0].add_all(std::move(tables_[i]));
  return std::move(tables_[0]);
}

std::expected<std::vector<SearchEntry>, StoreError> SearchRowOpener::open(const std::vector<SealedSearchRow>& batch,
                                                                          ShortWordIndex::Table& table) {
  std::vector<SearchEntry> entries;
  entries.reserve(batch.size());
  for (const SealedSearchRow& row : batch) {
    QM_ASSIGN_OR_RETURN(auto entry, open_search_row(row, cipher_));
    if (!entry) continue;
    table.add(entry->rowid, ShortWordIndex::keys_of(entry->text));
    entries.push_back(std::move(*entry));
  }
  return entries;
}

void SearchRowOpener::run(std::stop_token stop, std::size_t worker) {
  set_current_thread_name(fmt::format("search rebuild {}", worker + 1));
  for (;;) {
    std::vector<SealedSearchRow> batch;
    std::uint64_t number = 0;
    {
      std::unique_lock lock(mutex_);
      bool ready = changed_.wait(lock, stop, [&] {
        return failure_ || (!sealed_.empty() && opened_.size() < kOpenedAhead) || (finished_ && sealed_.empty());
      });
      if (!ready || failure_ || sealed_.empty()) break;
      batch = std::move(sealed_.front());
      sealed_.pop_front();
      number = pushed_++;
    }
    auto entries = open(batch, tables_[worker]);
    {
      std::lock_guard lock(mutex_);
      if (!entries) {
        if (!failure_) failure_ = entries.error();
        break;
      }
      opened_.emplace(number, std::move(*entries));
    }
    changed_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  changed_.notify_all();
}

}  // namespace qm
