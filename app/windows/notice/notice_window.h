#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "app/windows/notice/notice_record.h"
#include "base/log.h"

namespace qm::app {

inline log::Logger& notice_log() { return log::get("quillmere_lib::notice"); }

// What "notice:show" carries: the toast, the corner, and for the pick's bar the flags it is shown
// with.
struct NoticeShow {
  Toast message;
  NoticeCorner corner = NoticeCorner::kBottomRight;
  bool sticky = false;
  bool hint = false;
  bool collapsed = false;
};
json::Json notice_show_json(const NoticeShow& show);

// How long a shown notice stays: a toast without an action 3.2 s, with one 8 s, the copy
// confirmation 1 s.
enum class NoticeHideKind : std::uint8_t { Toast = 0, ToastWithAction = 1, CopyConfirmation = 2 };

// Posting: each hands its job to the event loop, and logs "the notice window could not be
// reached: {}" when the loop refuses it. Any thread.
bool post_notice_job(const std::shared_ptr<NoticeRecord>& state, std::function<void(NoticeRecord&)> job);
void post_notice_toast(const std::shared_ptr<NoticeRecord>& state, Toast toast, std::optional<NoticePlacement> place);
void post_notice_clear(const std::shared_ptr<NoticeRecord>& state, std::uint64_t number);
void post_notice_pick_hint(const std::shared_ptr<NoticeRecord>& state, Toast hint);
void post_notice_clear_pick(const std::shared_ptr<NoticeRecord>& state);
void set_pick_hint_collapsed(const std::shared_ptr<NoticeRecord>& state, bool collapsed);
void post_notice_refresh(const std::shared_ptr<NoticeRecord>& state);

// The notice page listens: the toast that waited for it is shown. Any thread.
void notice_page_ready(const std::shared_ptr<NoticeRecord>& state);

// The window operations (event loop). The window labelled "notice"; none (logged as "notice
// window is missing") when the shell has none.
std::optional<std::uint64_t> notice_window(const NoticeRecord& state);
void apply_notice_window_style(NoticeRecord& state, std::uint64_t window);
void reset_notice_capture(NoticeRecord& state, std::uint64_t window);
void unclip_notice_window(NoticeRecord& state, std::uint64_t window);
bool position_notice_window(NoticeRecord& state, std::uint64_t window, const core::ScreenRect& rect);
// Hides the window and tells the page ("notice:hidden"); the sequence stays.
void hide_notice(NoticeRecord& state);
void emit_notice_clear(NoticeRecord& state, std::uint64_t number);
void emit_notice_show(NoticeRecord& state, const NoticeShow& show);
// A toast without a placement goes where the last one went, else stays put at the toast's size.
void place_toast_fallback(NoticeRecord& state, std::uint64_t window);
// A field preview is hidden from screen capture unless an assistive tool reads the screen.
void apply_preview_capture(NoticeRecord& state, std::uint64_t window);

// The display jobs and decisions (event loop).
void show_notice_toast(NoticeRecord& state, const Toast& toast, const std::optional<NoticePlacement>& place);
// Shows the pick hint as the bar; false when there is none or it could not be shown.
bool show_notice(NoticeRecord& state);
// What the window shows once the notice numbered before `number` ended: the pick's bar, else a
// due reminder's card while the popup is hidden and the user may be disturbed, else nothing.
void apply_notice_state(NoticeRecord& state, std::uint64_t number);
void clear_notice_job(NoticeRecord& state, std::uint64_t number);
void clear_pick_hint_job(NoticeRecord& state);
void show_pick_hint_job(NoticeRecord& state);
void notice_pick_hint_again(NoticeRecord& state);
void notice_hide_job(NoticeRecord& state, std::uint64_t number);

// The copy confirmation at `rect` (event loop): nothing while the popup (`popup_window`) is on
// screen again; else the card lets clicks through, takes the next number as `copied_token` and
// hides after 1 s unless a newer notice came.
void show_copy_confirmation(NoticeRecord& state, std::optional<std::uint64_t> popup_window, const core::ScreenRect& rect);

// After the kind's wait (and while the pointer rests on a toast), hides the notice numbered
// `number` unless a newer one is up. Waits on the blocking pool; event loop or any thread.
void schedule_notice_hide(const std::shared_ptr<NoticeRecord>& state, NoticeHideKind kind, std::uint64_t number);

}  // namespace qm::app
