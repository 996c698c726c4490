#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::testing {

// A web site of another origin on the loopback address. Its page plays a page that took over one
// of the program's windows: it posts calls to the window's message handler as the program's page
// would, then asks for "/posted"; an answer from the program would make it ask for "/answered".
class ForeignSite {
 public:
  ForeignSite();  // listens on 127.0.0.1 at a free port
  ~ForeignSite();
  ForeignSite(const ForeignSite&) = delete;
  ForeignSite& operator=(const ForeignSite&) = delete;

  std::string address() const;  // "http://127.0.0.1:<port>/"
  // The paths asked for so far, in order.
  std::vector<std::string> requests() const;
  bool asked_for(const std::string& path) const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace qm::testing
