#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "base/unbounded_channel.h"
#include "platform/key_capture/capture_message.h"

namespace qm::platform {

// The worker's channel: unbounded, so a send never waits (the hooks send under the state lock).
// Senders are copies of one CaptureSender; when the last copy goes, the receiver ends its loop
// after taking what was sent before.
class CaptureSender {
 public:
  // False once the channel is closed.
  bool send(CaptureMessage message) const { return link_->queue->send(std::move(message)); }

 private:
  friend struct CaptureChannelParts;
  struct Link {
    explicit Link(std::shared_ptr<UnboundedChannel<CaptureMessage>> q) : queue(std::move(q)) {}
    ~Link() { queue->close(); }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    std::shared_ptr<UnboundedChannel<CaptureMessage>> queue;
  };
  explicit CaptureSender(std::shared_ptr<Link> link) : link_(std::move(link)) {}
  std::shared_ptr<Link> link_;
};

class CaptureReceiver {
 public:
  // Waits for the next message; none once every sender is gone and nothing is left.
  std::optional<CaptureMessage> receive() { return queue_->receive(); }

 private:
  friend struct CaptureChannelParts;
  explicit CaptureReceiver(std::shared_ptr<UnboundedChannel<CaptureMessage>> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<UnboundedChannel<CaptureMessage>> queue_;
};

struct CaptureChannelParts {
  CaptureSender sender;
  CaptureReceiver receiver;
  static CaptureChannelParts make() {
    auto queue = std::make_shared<UnboundedChannel<CaptureMessage>>();
    return {CaptureSender(std::make_shared<CaptureSender::Link>(queue)), CaptureReceiver(queue)};
  }
};

// A new channel: its one sender and its receiver.
inline CaptureChannelParts make_capture_channel() { return CaptureChannelParts::make(); }

}  // namespace qm::platform
