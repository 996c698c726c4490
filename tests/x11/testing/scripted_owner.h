#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"

namespace qm::testing {

// How an owner answers a request for one of its targets.
enum class Answer {
  kServe,          // the bytes, at once (or incrementally when `incremental`)
  kRefuse,         // a refusal (property None), though TARGETS named it
  kSilent,         // never an answer
  kEndlessChunks,  // INCR, then chunks for as long as they are taken, never the end
  kHugeOffer,      // INCR announcing `announced` bytes
  kDie,            // the owner's connection closes when asked
};

struct ScriptedTarget {
  std::string target;
  Answer answer = Answer::kServe;
  Bytes bytes;
  bool incremental = false;
  std::size_t announced = 0;
};

// Another program on the display, scripted: it owns CLIPBOARD with the given targets and answers
// each request as told, on a thread with a connection of its own. It notes every target asked.
class ScriptedOwner {
 public:
  static std::unique_ptr<ScriptedOwner> start(const std::string& display, std::vector<ScriptedTarget> targets);
  ~ScriptedOwner();
  ScriptedOwner(const ScriptedOwner&) = delete;
  ScriptedOwner& operator=(const ScriptedOwner&) = delete;

  std::vector<std::string> asked() const;
  // Whether the connection is still open (kDie closes it).
  bool alive() const { return alive_; }

  struct State;

 private:
  explicit ScriptedOwner(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  std::atomic<bool>& alive_;
};

// Another program asks the clipboard's owner for several targets in one MULTIPLE request, as
// some toolkits do: each target's bytes (none where the owner refused it), or none when the
// request itself got no answer.
std::optional<std::vector<std::optional<std::string>>> convert_multiple(const std::string& display,
                                                                         const std::vector<std::string>& targets);

}  // namespace qm::testing
