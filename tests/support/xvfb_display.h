#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace qm::testing {

// A virtual X display of this test's own: a display number no other server holds, an Xvfb
// started on it, ended again (by its process id) when the object goes.
class XvfbDisplay {
 public:
  // Starts the server and points DISPLAY at it; none when no free number took a server.
  static std::unique_ptr<XvfbDisplay> start();
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  const std::string& name() const { return name_; }
  // Ends the server now, as a display that goes away.
  void stop();

 private:
  XvfbDisplay(pid_t pid, std::string name) : pid_(pid), name_(std::move(name)) {}
  pid_t pid_;
  std::string name_;
};

}  // namespace qm::testing
