#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dispatch/command_table.h"
#include "app/shell/invoke.h"
#include "app/shell/shell.h"
#include "base/expected_macros.h"
#include "base/json/json_fwd.h"
#include "base/json/read.h"

namespace qm::app {

// A command's outcome: its value as JSON (null for none), or the error text the page receives.
using CommandResult = std::expected<json::Json, std::string>;

// A managed record names itself in the error a command answers when it is missing.
template <typename T>
concept NamedState = requires {
  { T::kStateName } -> std::convertible_to<std::string_view>;
};

// How an argument of type T is read from its JSON value; records and enumerations bring their
// own reader (a function from `const json::Node&` to `std::expected<T, json::Error>`).
template <typename T>
struct ArgReader;

// What a handler sees of its invoke: the command, the calling window, the application handle,
// and its arguments by key. Every reading error is already the page's text, "invalid args `{key}`
// for command `{name}`: {reason}".
class Call {
 public:
  Call(Invoke& invoke, const RuntimeSource& runtime) : invoke_(invoke), runtime_(runtime) {}

  std::string_view command() const { return invoke_.command; }
  std::string_view window() const { return invoke_.window; }
  Shell& app() const { return *invoke_.app; }
  runtime::Runtime& runtime() const { return runtime_(); }

  // A managed record, or the error naming it and the command when it is not registered yet.
  template <NamedState T>
  std::expected<std::shared_ptr<T>, std::string> state() const {
    if (auto found = invoke_.app ? invoke_.app->state().find<T>() : nullptr) return found;
    return std::unexpected(missing_state(T::kStateName));
  }

  // A required argument: a missing key is an error; JSON null goes to the reader like any value.
  template <typename T>
  std::expected<T, std::string> required(std::string_view key) const {
    return required(key, ArgReader<T>::read);
  }
  template <typename Read>
  auto required(std::string_view key, Read read) const -> std::expected<typename decltype(read(json::Node{}))::value_type, std::string> {
    QM_ASSIGN_OR_RETURN(auto node, member(key, true));
    return convert(key, *node, read);
  }

  // An optional argument: a missing key and JSON null are both absent.
  template <typename T>
  std::expected<std::optional<T>, std::string> optional(std::string_view key) const {
    return optional(key, ArgReader<T>::read);
  }
  template <typename Read>
  auto optional(std::string_view key, Read read) const
      -> std::expected<std::optional<typename decltype(read(json::Node{}))::value_type>, std::string> {
    using T = typename decltype(read(json::Node{}))::value_type;
    QM_ASSIGN_OR_RETURN(auto node, member(key, false));
    if (!node) return std::optional<T>{};
    QM_ASSIGN_OR_RETURN(auto value, convert(key, *node, read));
    return std::optional<T>{std::move(value)};
  }

 private:
  // The argument's value as the page sent it. Null when the key is missing or (for an optional
  // one) JSON null.
  std::expected<const json::Node*, std::string> member(std::string_view key, bool required) const;
  std::string invalid_args(std::string_view key, std::string_view reason) const;
  std::string missing_state(std::string_view state) const;

  template <typename Read>
  auto convert(std::string_view key, const json::Node& node, Read read) const
      -> std::expected<typename decltype(read(node))::value_type, std::string> {
    auto value = read(node);
    if (!value) return std::unexpected(invalid_args(key, value.error().text()));
    return std::move(*value);
  }

  Invoke& invoke_;
  const RuntimeSource& runtime_;
};

template <> struct ArgReader<bool> { static constexpr auto read = json::read_bool; };
template <> struct ArgReader<std::uint8_t> { static constexpr auto read = json::read_u8; };
template <> struct ArgReader<std::uint16_t> { static constexpr auto read = json::read_u16; };
template <> struct ArgReader<std::uint32_t> { static constexpr auto read = json::read_u32; };
template <> struct ArgReader<std::uint64_t> { static constexpr auto read = json::read_u64; };
template <> struct ArgReader<std::int32_t> { static constexpr auto read = json::read_i32; };
template <> struct ArgReader<std::int64_t> { static constexpr auto read = json::read_i64; };
template <> struct ArgReader<double> { static constexpr auto read = json::read_f64; };
template <> struct ArgReader<std::string> { static constexpr auto read = json::read_string; };
template <> struct ArgReader<std::vector<std::string>> { static constexpr auto read = json::read_string_list; };
template <> struct ArgReader<std::map<std::string, std::string>> { static constexpr auto read = json::read_string_map; };
// The value as it came, for arguments whose reader needs the whole node (a settings record).
template <> struct ArgReader<json::Node> {
  static std::expected<json::Node, json::Error> read(const json::Node& node) { return node; }
};

}  // namespace qm::app
