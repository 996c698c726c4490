#include "app/sync/fetch_server.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <chrono>
#include <span>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/bounded_channel.h"
#include "runtime/runtime.h"
#include "runtime/task.h"
#include "runtime/waiters.h"
#include "sync_lan/node/node_session.h"
#include "sync_protocol/parts/item_parts.h"

namespace qm::app {

struct ReaderCore {
  explicit ReaderCore(std::size_t c) : capacity(c) {}
  std::size_t capacity;
  runtime::Waiters sender_waits;
  std::condition_variable room;
  std::deque<ReaderOutput> outputs;
  bool reader_done = false;
  bool closed = false;
};

ReaderHandOver::ReaderHandOver(std::shared_ptr<ReaderCore> core, runtime::Runtime& runtime)
    : core_(std::move(core)), runtime_(&runtime) {}

ReaderHandOver::~ReaderHandOver() {
  if (!core_) return;
  auto lock = core_->sender_waits.lock();
  core_->reader_done = true;
  core_->sender_waits.notify_all();
}

bool ReaderHandOver::hand_over(ReaderOutput output) {
  auto& core = *core_;
  auto lock = core.sender_waits.lock();
  // A sender destroyed by a stopping runtime never closes the channel before the blocking pool
  // is joined, so the wait looks at the runtime now and then.
  while (!core.room.wait_for(lock, std::chrono::milliseconds(100),
                             [&] { return core.closed || core.outputs.size() < core.capacity; })) {
    if (runtime_->stopping()) return false;
  }
  if (core.closed) return false;
  core.outputs.push_back(std::move(output));
  core.sender_waits.notify_one();
  return true;
}

ReaderOutputs::~ReaderOutputs() {
  if (core_) close();
}

void ReaderOutputs::close() {
  std::deque<ReaderOutput> dropped;
  auto lock = core_->sender_waits.lock();
  core_->closed = true;
  dropped.swap(core_->outputs);
  core_->room.notify_all();
}

// The core is held by this end for the whole wait, so the frame keeps only a reference to it
// (as the runtime's channels do).
runtime::Task<std::optional<ReaderOutput>> ReaderOutputs::next() {
  auto& core = *core_;
  for (;;) {
    {
      auto lock = core.sender_waits.lock();
      if (!core.outputs.empty()) {
        std::optional<ReaderOutput> output(std::move(core.outputs.front()));
        core.outputs.pop_front();
        core.room.notify_one();
        co_return output;
      }
      if (core.reader_done) co_return std::nullopt;
    }
    co_await core.sender_waits.wait([&core](std::uint64_t) { return !core.outputs.empty() || core.reader_done; });
  }
}

ReaderChannel make_reader_channel(runtime::Runtime& runtime, std::size_t capacity) {
  auto core = std::make_shared<ReaderCore>(capacity);
  return {ReaderOutputs(core), ReaderHandOver(core, runtime)};
}

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::expected<std::size_t, std::error_code> read_some(int fd, std::span<std::uint8_t> into) {
  const ssize_t n = ::read(fd, into.data(), std::min(into.size(), kFileReadBuffer));
  if (n < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return static_cast<std::size_t>(n);
}

void send_parts(const std::string& key, std::uint32_t index, const sync::ItemSource& source,
                ReaderHandOver& hand_over) {
  auto sent = sync::send_item_parts(key, index, source,
                                    [&](sync::Part part) { return hand_over.hand_over(std::move(part)); });
  if (!sent) hand_over.hand_over(sent.error());
}

}  // namespace

void read_fetch_source(const std::string& key, const FetchSource& source, std::uint32_t index,
                       ReaderHandOver hand_over) {
  if (const auto* bytes = std::get_if<Bytes>(&source)) {
    std::size_t at = 0;
    send_parts(key, index,
               [&](std::span<std::uint8_t> into) -> std::expected<std::size_t, std::error_code> {
                 const std::size_t n = std::min(into.size(), bytes->size() - at);
                 std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
                 at += n;
                 return n;
               },
               hand_over);
    return;
  }
  // Opened without waiting, so that a pipe put in the file's place cannot hold the reader, and
  // kept only when it is a regular file.
  const auto& path = std::get<std::filesystem::path>(source);
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    hand_over.hand_over(sync::FetchFailReason::Gone);
    return;
  }
  send_parts(key, index, [&](std::span<std::uint8_t> into) { return read_some(file.get(), into); }, hand_over);
}

namespace {

sync::Message message_of(const FetchPair& pair, ReaderOutput output) {
  if (auto* reason = std::get_if<sync::FetchFailReason>(&output)) return sync::FetchFailed{pair.key, pair.index, *reason};
  return std::move(std::get<sync::Part>(output));
}

enum class FetchEnd { Done, SendFailed };

// One fetch from its reader's start to its end.
runtime::Task<FetchEnd> serve_fetch(const std::string& device_id, const std::weak_ptr<DeviceWork>& work,
                                    const std::shared_ptr<sync_lan::SyncNode>& node, FetchJob job) {
  const FetchPair pair{job.key, job.index};
  ReaderChannel channel = make_reader_channel(*node->runtime);
  node->runtime->post_blocking([key = job.key, source = std::move(job.source), index = job.index,
                                hand_over = std::move(channel.hand_over)]() mutable {
    read_fetch_source(key, source, index, std::move(hand_over));
  });
  for (;;) {
    std::optional<ReaderOutput> output = co_await channel.outputs.next();
    if (!output) co_return FetchEnd::Done;
    {
      auto held = work.lock();
      if (!held || take_cancel(*held, device_id, pair)) co_return FetchEnd::Done;
    }
    const bool failure = std::holds_alternative<sync::FetchFailReason>(*output);
    auto sent = co_await sync_lan::exchange_with_timeout(node, device_id, message_of(pair, std::move(*output)));
    if (!sent) co_return FetchEnd::SendFailed;
    if (failure) co_return FetchEnd::Done;
  }
}

}  // namespace

runtime::Task<void> serve_fetches(std::string device_id, std::weak_ptr<DeviceWork> work,
                                  std::shared_ptr<sync_lan::SyncNode> node,
                                  runtime::BoundedReceiver<FetchJob> queue) {
  for (;;) {
    std::optional<FetchJob> job = co_await queue.receive();
    if (!job) co_return;
    const FetchPair pair{job->key, job->index};
    const FetchEnd end = co_await serve_fetch(device_id, work, node, std::move(*job));
    // The channel is closed by now, so a reader still running stops at its next hand-over.
    if (auto held = work.lock()) end_fetch(*held, device_id, pair);
    if (end == FetchEnd::SendFailed) {
      // The jobs still queued go unanswered; their admissions go with them, so the device's next
      // fetch of any of them is served by a new task.
      queue.close();
      while (std::optional<FetchJob> left = queue.try_receive()) {
        if (auto held = work.lock()) end_fetch(*held, device_id, {left->key, left->index});
      }
      co_return;
    }
  }
}

}  // namespace qm::app
