#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/store_error.h"
#include "core/store/db/search_row.h"
#include "core/store/db/short_word_index.h"

namespace qm {

class ContentCipher;

// Opens the rows of the search-table rebuild on threads of their own, so that decrypting and
// normalising them and building the short-word table run beside the inserts into the full-text
// table, which only the connection's thread may make. Batches come back in the order they went
// in; each thread builds the short-word table of the entries it opened, and the tables are
// joined at the end.
class SearchRowOpener {
 public:
  explicit SearchRowOpener(const ContentCipher& cipher);
  ~SearchRowOpener() = default;  // the threads are stopped and joined first
  SearchRowOpener(const SearchRowOpener&) = delete;
  SearchRowOpener& operator=(const SearchRowOpener&) = delete;

  void push(std::vector<SealedSearchRow> batch);
  // No batch follows.
  void finish();
  // The entries of the next batch, waiting for them; none once every batch is handed out; or
  // the first failure, after which nothing more is opened.
  std::expected<std::optional<std::vector<SearchEntry>>, StoreError> next();
  // As next, without waiting: none when the next batch is not ready yet.
  std::expected<std::optional<std::vector<SearchEntry>>, StoreError> next_ready();
  // The short-word table of every entry handed out; once next() has given none.
  ShortWordIndex::Table take_table();

  static constexpr std::size_t kThreads = 4;

 private:
  void run(std::stop_token stop, std::size_t worker);
  std::expected<std::optional<std::vector<SearchEntry>>, StoreError> take(std::unique_lock<std::mutex>& lock);
  std::expected<std::vector<SearchEntry>, StoreError> open(const std::vector<SealedSearchRow>& batch,
                                                           ShortWordIndex::Table& table);

  const ContentCipher& cipher_;
  std::array<ShortWordIndex::Table, kThreads> tables_;  // each thread's own until all are done
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::vector<SealedSearchRow>> sealed_;
  std::uint64_t pushed_ = 0, handed_out_ = 0;  // batches in, and out through next()
  std::map<std::uint64_t, std::vector<SearchEntry>> opened_;  // by the batch's number
  std::optional<StoreError> failure_;
  bool finished_ = false;     // no more sealed batches come
  std::size_t running_ = kThreads;  // threads not yet done
  std::array<std::jthread, kThreads> threads_;  // last: they start once the members above exist
};

}  // namespace qm
