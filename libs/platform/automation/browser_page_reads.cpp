#include "platform/automation/browser_page_reads.h"

#include <condition_variable>
#include <utility>

#include "base/log.h"
#include "os/threads.h"

namespace qm::platform {

namespace {

constexpr std::string_view kLogTarget = "quillmere_platform_windows::automation";

}  // namespace

// The single-use channel from one reading thread back to the round.
struct BrowserPageReads::Reply {
  std::mutex mutex;
  std::condition_variable ready;
  bool answered = false;  // the thread has finished its read
  std::chrono::steady_clock::time_point answered_at;
  std::optional<std::string> text;
};

BrowserPageReads::BrowserPageReads(os::Threads& threads, ReadPage read) : threads_(threads), read_(std::move(read)) {}

BrowserPageReads::~BrowserPageReads() { join_all(); }

std::vector<std::optional<std::string>> BrowserPageReads::read_pages(std::span<const BrowserWindowRead> windows,
                                                                     std::chrono::milliseconds deadline,
                                                                     const std::function<void()>& meanwhile) {
  join_finished();
  std::vector<std::shared_ptr<Reply>> replies;
  replies.reserve(windows.size());
  for (const BrowserWindowRead& window : windows) {
    auto reply = std::make_shared<Reply>();
    auto thread = threads_.create_thread("", [read = read_, reply, window = window.window, process = window.process] {
      std::optional<std::string> text = read(window, process);
      std::lock_guard lock(reply->mutex);
      reply->text = std::move(text);
      reply->answered_at = std::chrono::steady_clock::now();
      reply->answered = true;
      reply->ready.notify_all();
    });
    if (!thread) {
      // The system could not make the thread: that window gives nothing.
      log::get(kLogTarget).warn("a browser window could not be read: {}", thread.error());
      replies.push_back(nullptr);
      continue;
    }
    replies.push_back(reply);
    std::lock_guard lock(mutex_);
    readers_.push_back({std::move(*thread), std::move(reply)});
    ++started_;
  }
  const auto until = std::chrono::steady_clock::now() + deadline;
  if (meanwhile) meanwhile();
  std::vector<std::optional<std::string>> texts(windows.size());
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (!replies[i]) continue;
    std::unique_lock lock(replies[i]->mutex);
    if (replies[i]->ready.wait_until(lock, until, [&] { return replies[i]->answered; }) &&
        replies[i]->answered_at <= until)
      texts[i] = std::move(replies[i]->text);
  }
  return texts;
}

void BrowserPageReads::join_finished() {
  std::vector<Reader> finished;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(readers_, [&](Reader& reader) {
      std::lock_guard reply_lock(reader.reply->mutex);
      if (!reader.reply->answered) return false;
      finished.push_back(std::move(reader));
      return true;
    });
  }
  // An answered thread has only its return left to do.
  for (Reader& reader : finished) reader.thread.join();
}

void BrowserPageReads::join_all() {
  std::vector<Reader> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(readers_);
  }
  for (Reader& reader : all) reader.thread.join();
}

std::size_t BrowserPageReads::threads_started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace qm::platform
