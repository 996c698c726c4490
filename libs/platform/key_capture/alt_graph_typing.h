#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::os {
class Input;
}

namespace qm::platform {

// What AltGr with a key types on one keyboard layout.
struct LayoutTyping {
  enum class Kind : std::uint8_t { kNothing, kText, kDead };
  Kind kind = Kind::kNothing;
  std::string text;  // UTF-8, for kText
  friend bool operator==(const LayoutTyping&, const LayoutTyping&) = default;
};

// Which character a Ctrl+Alt chord takes away from AltGr typing on each installed layout: on
// layouts that have AltGr, Ctrl with Alt is AltGr, so a hotkey on such a chord swallows it.
class AltGraphTyping {
 public:
  explicit AltGraphTyping(const os::Input& input) : input_(input) {}

  // One finding per installed layout, in the system's order, for the hotkey key name `key` (as a
  // hotkey text names it) with AltGr held, and Shift when `shift`. Caps Lock counts only where
  // the key types nothing printable without it. None when the key has no virtual-key code or the
  // system lists no layout.
  std::optional<std::vector<LayoutTyping>> typing(std::string_view key, bool shift) const;

 private:
  const os::Input& input_;
};

}  // namespace qm::platform
