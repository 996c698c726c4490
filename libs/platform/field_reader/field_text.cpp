#include "platform/field_reader/field_text.h"

#include "base/ascii.h"
#include "os/automation.h"
#include "os/window_constants.h"
#include "os/windows.h"

namespace qm::platform {

namespace {

constexpr std::uint32_t kTextLengthTimeoutMs = 50;
constexpr std::int32_t kCharactersRead = 3;

bool is_line_break_only(std::string_view text) { return text == "\r" || text == "\n" || text == "\r\n"; }

bool answers_text_length(std::string_view class_name) {
  const std::string lower = ascii_lower(class_name);
  return lower == "edit" || lower == "combobox" || lower.starts_with("richedit");
}

// The Value pattern's value is blank (true), holds text (false), or cannot be had (none).
std::optional<bool> value_is_blank(const UiAutomation& automation, std::uint64_t element) {
  auto value = automation.calls().current_value(automation.object(), element);
  if (!value) return std::nullopt;
  return value->empty() || is_line_break_only(*value);
}

// The first characters of the document: none when there is no range or the read fails.
std::optional<std::string> first_characters(const UiAutomation& automation,
                                            const std::optional<os::AutomationTextRange>& range) {
  if (!range) return std::nullopt;
  auto text = automation.calls().range_text(automation.object(), *range, kCharactersRead);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<bool> text_by_kind(const UiAutomation& automation, const FocusSnapshot& snapshot, ControlKind kind,
                                 const std::optional<os::AutomationTextRange>& range) {
  if (kind == ControlKind::Edit && snapshot.native_window) return std::nullopt;
  const std::optional<std::string> head = first_characters(automation, range);
  if (kind == ControlKind::Document) {
    if (!head) return std::nullopt;
    return !(head->empty() || is_line_break_only(*head));
  }
  if (!head) {
    // A window-less edit gives up where a combo box still asks its value.
    if (kind == ControlKind::Edit) return std::nullopt;
    const std::optional<bool> blank = value_is_blank(automation, snapshot.element);
    if (!blank) return std::nullopt;
    return !*blank;
  }
  if (head->empty() || is_line_break_only(*head)) return false;
  // Characters that are only spacing of the control: the value decides; without one, text.
  return !value_is_blank(automation, snapshot.element).value_or(false);
}

}  // namespace

std::optional<bool> read_field_text(const AutomationContext& context, const FocusSnapshot& snapshot,
                                    ControlKind kind) {
  if (!context.automation) return std::nullopt;
  const UiAutomation& automation = *context.automation;
  if (snapshot.rect && (snapshot.rect->width < 1 || snapshot.rect->height < 1)) return std::nullopt;

  std::optional<os::AutomationTextRange> range;
  if (auto document = automation.calls().document_range(automation.object(), snapshot.element)) {
    range = *document;
    auto order = automation.calls().compare_endpoints(automation.object(), *range, os::TextEndpoint::kStart, *range,
                                                      os::TextEndpoint::kEnd);
    if (order && *order == 0) return false;
  }
  if (snapshot.native_window && answers_text_length(snapshot.class_name)) {
    auto length = context.system.windows.send_message_timeout(*snapshot.native_window, os::kWmGetTextLength, 0, 0,
                                                              os::kSmtoAbortIfHung, kTextLengthTimeoutMs);
    if (length) return *length != 0;
  }
  return text_by_kind(automation, snapshot, kind, range);
}

}  // namespace qm::platform
