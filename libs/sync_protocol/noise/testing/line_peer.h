#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

// A program the test talks to one line at a time over its standard input and output: an
// independent implementation playing the other side of a protocol. Ends its child, by its id,
// when it is dropped.
class LinePeer {
 public:
  explicit LinePeer(const std::vector<std::string>& argv);
  ~LinePeer();
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends the line and returns the answer line without its line break ("" when the peer ended).
  std::string ask(std::string_view line);

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

// Debian's own Python, which has the distribution's modules (scripts/setup installs them).
inline constexpr const char* kSystemPython = "/usr/bin/python3";
// A file of the source tree.
std::string source_path(std::string_view relative);

}  // namespace qm::testing
