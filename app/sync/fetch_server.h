#pragma once

// Serving the items devices fetch: one task per device takes its fetches in order, has each
// item read on the blocking pool and sends it as "part" messages of 256 KiB, or one "fetchFailed".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/sync/device_work.h"
#include "runtime/task_fwd.h"
#include "sync_lan/node/sync_node.h"
#include "sync_protocol/messages/message.h"

namespace qm::app {

// Parts of one item that may wait between its reader and its sender.
inline constexpr std::size_t kReaderChannelParts = 4;
// The file is read this much at a time.
inline constexpr std::size_t kFileReadBuffer = 8192;

// What the reader hands over: a finished part, or why the item cannot be sent.
using ReaderOutput = std::variant<sync::Part, sync::FetchFailReason>;

struct ReaderCore;

// The reader's end: a hand-over waits while the channel is full and fails once the sender closed
// it (or the runtime stops). Going away tells the sender that the reader has finished.
class ReaderHandOver {
 public:
  ReaderHandOver(std::shared_ptr<ReaderCore> core, runtime::Runtime& runtime);
  ReaderHandOver(ReaderHandOver&&) noexcept = default;
  ReaderHandOver& operator=(ReaderHandOver&&) noexcept = default;
  ~ReaderHandOver();
  bool hand_over(ReaderOutput output);

 private:
  std::shared_ptr<ReaderCore> core_;
  runtime::Runtime* runtime_;
};

// The sender's end: the next output, none once the reader finished and everything was taken.
// Closing (or going away) stops the reader at its next hand-over.
class ReaderOutputs {
 public:
  explicit ReaderOutputs(std::shared_ptr<ReaderCore> core) : core_(std::move(core)) {}
  ReaderOutputs(ReaderOutputs&&) noexcept = default;
  ReaderOutputs& operator=(ReaderOutputs&&) noexcept = default;
  ~ReaderOutputs();
  runtime::Task<std::optional<ReaderOutput>> next();
  void close();

 private:
  std::shared_ptr<ReaderCore> core_;
};

struct ReaderChannel {
  ReaderOutputs outputs;
  ReaderHandOver hand_over;
};
ReaderChannel make_reader_channel(runtime::Runtime& runtime, std::size_t capacity = kReaderChannelParts);

// Reads the item from its start and hands over its parts, the last one marked, or a failure:
// "gone" when the file cannot be opened, is not a regular file or a read fails, "tooLarge" before
// a part would pass 2 GiB. Blocking; stops when the hand-over fails.
void read_fetch_source(const std::string& key, const FetchSource& source, std::uint32_t index,
                       ReaderHandOver hand_over);

// The device's fetch server: its jobs one after another, each item whole before the next. A
// fetch ends when its parts were sent, its failure was sent, it was called off, or a send failed;
// each way takes it out of the device's admitted fetches. After a failed send the task ends and
// the jobs still queued are dropped unanswered, their admissions with them.
runtime::Task<void> serve_fetches(std::string device_id, std::weak_ptr<DeviceWork> work,
                                  std::shared_ptr<sync_lan::SyncNode> node,
                                  runtime::BoundedReceiver<FetchJob> queue);

}  // namespace qm::app
