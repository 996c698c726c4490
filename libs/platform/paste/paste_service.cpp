#include "platform/paste/paste_service.h"

#include <limits>

#include "base/expected_macros.h"
#include "base/log.h"
#include "os/clipboard.h"
#include "os/desktop_clock.h"
#include "os/input.h"
#include "os/threads.h"
#include "os/window_constants.h"
#include "os/windows.h"
#include "platform/activate/activate_window.h"
#include "platform/activate/force_foreground.h"
#include "platform/paste/key_batches.h"
#include "platform/window/window_facts.h"

namespace qm::platform {

namespace {

constexpr std::chrono::milliseconds kActivationPoll{10};
constexpr std::string_view kActivationBudget = "150ms";
constexpr std::chrono::milliseconds kBeforeKeys{30};
constexpr std::chrono::milliseconds kFocusAnswerLimit{500};
constexpr std::uint32_t kPasteVkC = 0x43;
constexpr std::uint32_t kPasteVkV = 0x56;
constexpr std::uint32_t kPasteVkX = 0x58;

log::Logger& paste_log() { return log::get("quillmere_platform_windows::paste"); }

bool is_taskbar(const os::Windows& windows, std::uint64_t window) {
  auto name = windows.get_class_name(window);
  return name && (*name == "Shell_TrayWnd" || *name == "Shell_SecondaryTrayWnd");
}

std::expected<void, PlatformError> write_content(ClipPlatform& clipboard, const PasteContent& content, OptOutMode mode) {
  struct Writer {
    ClipPlatform& clipboard;
    OptOutMode mode;
    auto operator()(const paste_content::Text& c) const { return clipboard.write_clipboard_text(c.text, mode); }
    auto operator()(const paste_content::Rich& c) const { return clipboard.write_clipboard_rich(c.text, c.rich, mode); }
    auto operator()(const paste_content::Files& c) const { return clipboard.write_clipboard_files(c.paths, mode); }
    auto operator()(const paste_content::Picture& c) const { return clipboard.write_clipboard_picture(c.png, mode); }
  };
  return std::visit(Writer{clipboard, mode}, content);
}

}  // namespace

PasteService::PasteService(std::shared_ptr<ClipPlatform> clipboard, PasteSystem system, UrgentFieldReader field_reader)
    : clipboard_(std::move(clipboard)), system_(system), field_reader_(std::move(field_reader)) {}

PasteReport PasteService::paste_into_target(PasteContent content, std::uint64_t target, PasteOptions options) {
  std::expected<PasteReport, PlatformError> report;
  if (options.only_if_in_front) {
    // The user types in the target: it must be in front already, and is never activated.
    if (target == 0 || system_.windows.get_foreground_window() != target || !system_.windows.is_window(target))
      return paste_report::Failed{};
    if (target_elevated(target)) return paste_report::Failed{};
    report = write_and_send_paste(std::move(content), options);
  } else if (target == 0 || !system_.windows.is_window(target) || is_taskbar(system_.windows, target)) {
    paste_log().info("paste target {:#x} takes no paste; clipboard set only", target);
    report = write_clipboard_only(content, options.opt_out, ClipboardOnlyReason::NoTarget);
  } else if (auto method = bring_to_front(target); !method) {
    paste_log().info("paste target {:#x} could not be activated within {}", target, kActivationBudget);
    const auto reason =
        target_elevated(target) ? ClipboardOnlyReason::ElevatedNotActivated : ClipboardOnlyReason::NotActivated;
    paste_log().info("paste target {:#x}: {}; clipboard set only", target, clipboard_only_reason_name(reason));
    report = write_clipboard_only(content, options.opt_out, reason);
  } else {
    paste_log().debug("paste target {:#x} in front: {}", target,
                      kActivationMethodNames[static_cast<std::size_t>(*method)]);
    if (target_elevated(target)) {
      paste_log().info("paste target {:#x}: {}; clipboard set only", target,
                       clipboard_only_reason_name(ClipboardOnlyReason::Elevated));
      report = write_clipboard_only(content, options.opt_out, ClipboardOnlyReason::Elevated);
    } else if (options.check_focus && focus_refuses(content)) {
      paste_log().info("paste target {:#x} has no text field in focus; nothing pasted", target);
      return paste_report::NoTextField{};
    } else {
      report = write_and_send_paste(std::move(content), options);
    }
  }
  if (report) return *report;
  paste_log().error("paste into window {:#x} failed: {}", target, platform_error_text(report.error()));
  return paste_report::Failed{};
}

std::expected<void, PlatformError> PasteService::write_for_paste(PasteContent content, OptOutMode mode) {
  return write_content(*clipboard_, content, mode);
}

bool PasteService::send_copy_keys() { return send_chord(kPasteVkC, "copy"); }
bool PasteService::send_cut_keys() { return send_chord(kPasteVkX, "cut"); }

bool PasteService::send_chord(std::uint32_t vk, std::string_view action) {
  system_.clock.sleep_for(kBeforeKeys);
  const std::vector<std::uint32_t> held = held_modifier_keys(system_.input);
  return send_input_batch(system_.input, ctrl_chord_inputs(system_.input, held, vk), action);
}

// The activation ladder: each rung, then its checks 10 ms apart; the checks compare with the
// target itself even when its root owner was the window activated.
std::optional<ActivationMethod> PasteService::bring_to_front(std::uint64_t target) {
  os::Windows& windows = system_.windows;
  if (windows.get_foreground_window() == target) return ActivationMethod::AlreadyInFront;
  std::uint64_t chosen = target;
  if (!windows.is_window_visible(target))
    if (const std::uint64_t owner = windows.get_ancestor(target, os::kGaRootOwner); owner != 0) chosen = owner;
  if (window_minimised(windows, chosen)) (void)windows.show_window(chosen, os::kSwRestore);
  (void)windows.set_foreground_window(chosen);
  if (poll_in_front(target, 6)) return ActivationMethod::SetForeground;
  (void)force_foreground(windows, system_.threads, chosen);
  if (poll_in_front(target, 4)) return ActivationMethod::AttachedInput;
  activate_window(system_.input, windows, chosen);
  if (poll_in_front(target, 5)) return ActivationMethod::AltTap;
  return std::nullopt;
}

bool PasteService::in_front(std::uint64_t target) const {
  const std::uint64_t foreground = system_.windows.get_foreground_window();
  if (foreground == 0) return false;
  if (foreground == target) return true;
  const std::uint64_t owner = system_.windows.get_ancestor(target, os::kGaRootOwner);
  return owner != 0 && owner == system_.windows.get_ancestor(foreground, os::kGaRootOwner);
}

bool PasteService::poll_in_front(std::uint64_t target, int waits) {
  if (in_front(target)) return true;
  for (int i = 0; i < waits; ++i) {
    system_.clock.sleep_for(kActivationPoll);
    if (in_front(target)) return true;
  }
  return false;
}

bool PasteService::target_elevated(std::uint64_t target) const {
  return WindowFacts(system_.windows, system_.processes).window_process_above_own(target);
}

bool PasteService::focus_refuses(const PasteContent& content) {
  // No field reader: the check is skipped, as when the reader cannot be had.
  if (!field_reader_) return false;
  system_.clock.sleep_for(kBeforeKeys);
  const std::optional<PasteFocus> focus = field_reader_(kFocusAnswerLimit);
  return focus && !focus_allows_paste(*focus, content);
}

std::expected<PasteReport, PlatformError> PasteService::write_clipboard_only(const PasteContent& content,
                                                                             OptOutMode mode,
                                                                             ClipboardOnlyReason reason) {
  QM_TRY(write_content(*clipboard_, content, mode));
  return paste_report::ClipboardOnly{reason};
}

namespace {

// What the save and the write came to in their turn of the clipboard's thread.
struct SaveAndWrite {
  std::expected<std::optional<ClipboardSnapshot>, PlatformError> saved{std::nullopt};
  std::expected<void, PlatformError> written;
  std::uint32_t after_write = 0;
};

}  // namespace

std::expected<PasteReport, PlatformError> PasteService::write_and_send_paste(PasteContent content,
                                                                             const PasteOptions& options) {
  // The earlier clipboard is saved and the clip written in one turn, so the paste hands over to the
  // clipboard's thread once before its keys; the work owns its content and result, as it may
  // outlive a caller that gave up waiting.
  auto turn = std::make_shared<SaveAndWrite>();
  QM_TRY(clipboard_->in_one_turn([turn, clipboard = clipboard_, &sequence = system_.clipboard,
                                  content = std::move(content), mode = options.opt_out,
                                  restore = options.restore_previous] {
    if (restore) {
      turn->saved = clipboard->read_clipboard_on_thread();
      if (!turn->saved) return;
    }
    const std::optional<ClipboardSnapshot>& saved = *turn->saved;
    const std::uint32_t before_write = sequence.get_clipboard_sequence_number();
    turn->written = write_content(*clipboard, content, mode);
    if (!turn->written) {
      // A write that failed after emptying the clipboard left part of the clip there and the user's
      // content gone: what was saved goes back before the paste fails.
      if (saved && sequence.get_clipboard_sequence_number() != before_write) {
        if (auto back = clipboard->write_clipboard_content(*saved); !back)
          paste_log().warn("putting the previous clipboard content back failed: {}", platform_error_text(back.error()));
      }
      return;
    }
    turn->after_write = sequence.get_clipboard_sequence_number();
  }));
  if (!turn->saved) return std::unexpected(std::move(turn->saved.error()));
  if (!turn->written) return std::unexpected(std::move(turn->written.error()));
  std::optional<ClipboardSnapshot> saved = std::move(*turn->saved);
  const std::uint32_t after_write = turn->after_write;
  system_.clock.sleep_for(kBeforeKeys);
  const std::vector<std::uint32_t> held = held_modifier_keys(system_.input);
  if (options.erase_count == 0)
    (void)send_input_batch(system_.input, ctrl_chord_inputs(system_.input, held, kPasteVkV), "paste");
  else
    (void)send_input_batch(system_.input, erase_and_paste_inputs(system_.input, held, options.erase_count),
                           "erase and paste");
  if (!saved) return paste_report::Pasted{false};
  const auto delay = std::min<std::uint64_t>(options.restore_delay_ms, std::numeric_limits<std::int64_t>::max());
  system_.clock.sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(delay)));
  if (system_.clipboard.get_clipboard_sequence_number() != after_write) {
    paste_log().debug("clipboard changed after paste; previous content not restored");
    return paste_report::Pasted{false};
  }
  if (auto back = clipboard_->write_clipboard_content(std::move(*saved)); !back) {
    paste_log().warn("putting the previous clipboard content back failed: {}", platform_error_text(back.error()));
    return paste_report::Pasted{false};
  }
  return paste_report::Pasted{true};
}

}  // namespace qm::platform
