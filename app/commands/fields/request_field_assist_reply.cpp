#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/commands/fields/fields_commands.h"

#include "base/json/write.h"
#include "app/field_assist/field_assist_record.h"

namespace qm::app {

namespace {

// The one-message reply channel: closed when the answer came or when the event carrying its
// sender went without one.
struct BeginReplyChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<bool> answer;
  bool closed = false;

  void close(std::optional<bool> value) {
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      answer = value;
      closed = true;
    }
    changed.notify_all();
  }
};

struct BeginReplySender {
  explicit BeginReplySender(std::shared_ptr<BeginReplyChannel> to) : channel(std::move(to)) {}
  BeginReplySender(const BeginReplySender&) = delete;
  BeginReplySender& operator=(const BeginReplySender&) = delete;
  ~BeginReplySender() { channel->close(std::nullopt); }
  std::shared_ptr<BeginReplyChannel> channel;
};

}  // namespace

bool request_field_assist_reply(FieldAssistRecord& record, const Id& clip_id, std::chrono::milliseconds limit) {
  auto channel = std::make_shared<BeginReplyChannel>();
  auto abandoned = std::make_shared<std::atomic<std::uint8_t>>(0);
  auto sender = std::make_shared<BeginReplySender>(channel);
  assist_event::BeginPick begin{[sender](bool begun) {
                                  sender->channel->close(begun);
                                  return true;
                                },
                                abandoned, clip_id};
  if (!post_field_assist(record, std::move(begin))) return false;
  sender.reset();

  std::unique_lock lock(channel->mutex);
  if (channel->changed.wait_for(lock, limit, [&] { return channel->closed; })) return channel->answer.value_or(false);
  std::uint8_t waiting = 0;
  if (abandoned->compare_exchange_strong(waiting, 2)) return false;
  // The thread took the request and will answer.
  channel->changed.wait(lock, [&] { return channel->closed; });
  return channel->answer.value_or(false);
}

}  // namespace qm::app
