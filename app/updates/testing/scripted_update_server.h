#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/updates/update_server.h"

namespace qm::app {

// The update server behind the updater's port, for the update road's own rules: each chunk is
// handed over as scripted (the chunk sizes decide the progress), a request can be held until the
// test lets it go (a check that is still running), and every address asked is kept.
class ScriptedUpdateServer final : public UpdateServer {
 public:
  struct Reply {
    long status = 200;
    std::optional<std::uint64_t> length;
    std::vector<Bytes> chunks;
  };

  // What a request for `url` ("host/path") answers; a missing address fails as a network error.
  void reply(const std::string& url, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[url] = std::move(reply);
  }
  void forget(const std::string& url) {
    std::lock_guard lock(mutex_);
    replies_.erase(url);
  }
  // The next request waits, once it has arrived, until `release`.
  void hold_next() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return holding_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  // As the program's client at exit: the request held ends with an error, and so do later ones.
  void cancel_all() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

  std::expected<UpdateResponseHead, std::string> get(const HttpsTarget& target, const UpdateBodySink& sink) override {
    Reply reply;
    {
      std::unique_lock lock(mutex_);
      if (cancelled_) return std::unexpected("the program is leaving");
      asked_.push_back(target.host + target.path);
      if (hold_) {
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_ || cancelled_; });
        holding_ = false;
        if (cancelled_) return std::unexpected("the program is leaving");
      }
      auto found = replies_.find(target.host + target.path);
      if (found == replies_.end()) return std::unexpected("Could not resolve hostname");
      reply = found->second;
    }
    const UpdateResponseHead head{reply.status, reply.length};
    for (const Bytes& chunk : reply.chunks) {
      if (!sink(head, chunk)) break;
    }
    return head;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Reply> replies_;
  std::vector<std::string> asked_;
  bool hold_ = false;
  bool holding_ = false;
  bool cancelled_ = false;
};

}  // namespace qm::app
