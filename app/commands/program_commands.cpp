#include "app/commands/program_commands.h"

#include <array>

#include "app/commands/assignments/assignments_commands.h"
#include "app/commands/browser/browser_commands.h"
#include "app/commands/diagnostics/diagnostics_commands.h"
#include "app/commands/fields/fields_commands.h"
#include "app/commands/forms/forms_commands.h"
#include "app/commands/library/library_commands.h"
#include "app/commands/popup/popup_commands.h"
#include "app/commands/settings/settings_commands.h"
#include "app/commands/sync/sync_commands.h"
#include "app/commands/transfer/transfer_commands.h"
#include "app/commands/updates/updates_commands.h"
#include "app/commands/reminders/reminder_commands.h"
#include "app/commands/window/window_commands.h"
#include "app/commands/windows_history/windows_history_commands.h"
#include "app/dispatch/command_task.h"
#include "app/dispatch/dispatch.h"
#include "app/dispatch/handlers.h"
#include "runtime/runtime.h"

namespace qm::app {

namespace {

// Every command the pages may invoke, with its kind and the family that handles it. A command
// gets its handler here when its body is built (app/commands/<family>/<command>.cpp, named with
// sync_command<&body> or async_command<&body>); until then its name answers as unknown.
constexpr std::array kCommands = {
    // The system's clipboard history
    async_command<&windows_history_import>("windows_history_import", CommandFamily::WindowsHistory),
    async_command<&windows_history_status>("windows_history_status", CommandFamily::WindowsHistory),
    // The popup
    async_command<&app_icons>("app_icons", CommandFamily::Popup),
    async_command<&clear_history_undoable>("clear_history_undoable", CommandFamily::Popup),
    async_command<&clip_for_edit>("clip_for_edit", CommandFamily::Popup),
    async_command<&clip_thumbnails>("clip_thumbnails", CommandFamily::Popup),
    async_command<&copy_clip>("copy_clip", CommandFamily::Popup),
    async_command<&copy_text>("copy_text", CommandFamily::Popup),
    async_command<&copy_transformed_image>("copy_transformed_image", CommandFamily::Popup),
    async_command<&delete_clip>("delete_clip", CommandFamily::Popup),
    async_command<&delete_clips>("delete_clips", CommandFamily::Popup),
    async_command<&finish_own_rules_review>("finish_own_rules_review", CommandFamily::Popup),
    async_command<&paste_clip>("paste_clip", CommandFamily::Popup),
    async_command<&paste_next>("paste_next", CommandFamily::Popup),
    async_command<&paste_text>("paste_text", CommandFamily::Popup),
    async_command<&paste_transformed_image>("paste_transformed_image", CommandFamily::Popup),
    async_command<&popup_clip_unmask>("popup_clip_unmask", CommandFamily::Popup),
    async_command<&popup_save_position>("popup_save_position", CommandFamily::Popup),
    async_command<&popup_shown>("popup_shown", CommandFamily::Popup),
    async_command<&popup_state>("popup_state", CommandFamily::Popup),
    async_command<&query_clips>("query_clips", CommandFamily::Popup),
    async_command<&queue_add_many>("queue_add_many", CommandFamily::Popup),
    async_command<&save_clip_text>("save_clip_text", CommandFamily::Popup),
    async_command<&site_icons>("site_icons", CommandFamily::Popup),
    async_command<&site_icons_kept>("site_icons_kept", CommandFamily::Popup),
    async_command<&toggle_pin>("toggle_pin", CommandFamily::Popup),
    async_command<&transform_fits>("transform_fits", CommandFamily::Popup),
    async_command<&transform_pin_toggle>("transform_pin_toggle", CommandFamily::Popup),
    async_command<&transform_preview>("transform_preview", CommandFamily::Popup),
    async_command<&transform_quick_set>("transform_quick_set", CommandFamily::Popup),
    async_command<&transform_text>("transform_text", CommandFamily::Popup),
    async_command<&transform_to_new_clip>("transform_to_new_clip", CommandFamily::Popup),
    async_command<&undo_delete>("undo_delete", CommandFamily::Popup),
    sync_command<&open_main>("open_main", CommandFamily::Popup),
    sync_command<&open_settings>("open_settings", CommandFamily::Popup),
    sync_command<&popup_begin_placing>("popup_begin_placing", CommandFamily::Popup),
    sync_command<&popup_cancel_placing>("popup_cancel_placing", CommandFamily::Popup),
    sync_command<&popup_close>("popup_close", CommandFamily::Popup),
    sync_command<&popup_edit_begin>("popup_edit_begin", CommandFamily::Popup),
    sync_command<&popup_edit_end>("popup_edit_end", CommandFamily::Popup),
    sync_command<&popup_placing_anchor>("popup_placing_anchor", CommandFamily::Popup),
    sync_command<&popup_placing_choose>("popup_placing_choose", CommandFamily::Popup),
    sync_command<&popup_placing_monitor>("popup_placing_monitor", CommandFamily::Popup),
    sync_command<&popup_placing_queue_at_popup>("popup_placing_queue_at_popup", CommandFamily::Popup),
    sync_command<&popup_placing_queue_place>("popup_placing_queue_place", CommandFamily::Popup),
    sync_command<&popup_placing_reset>("popup_placing_reset", CommandFamily::Popup),
    sync_command<&popup_placing_resize>("popup_placing_resize", CommandFamily::Popup),
    sync_command<&popup_placing_size>("popup_placing_size", CommandFamily::Popup),
    sync_command<&popup_placing_state>("popup_placing_state", CommandFamily::Popup),
    sync_command<&popup_pointer_down>("popup_pointer_down", CommandFamily::Popup),
    sync_command<&popup_set_sticky>("popup_set_sticky", CommandFamily::Popup),
    sync_command<&popup_start_drag>("popup_start_drag", CommandFamily::Popup),
    sync_command<&popup_start_resize>("popup_start_resize", CommandFamily::Popup),
    sync_command<&queue_add>("queue_add", CommandFamily::Popup),
    sync_command<&queue_clear>("queue_clear", CommandFamily::Popup),
    sync_command<&queue_move>("queue_move", CommandFamily::Popup),
    sync_command<&queue_move_to>("queue_move_to", CommandFamily::Popup),
    sync_command<&queue_put_back>("queue_put_back", CommandFamily::Popup),
    sync_command<&queue_remove>("queue_remove", CommandFamily::Popup),
    sync_command<&transform_list>("transform_list", CommandFamily::Popup),
    // The library window
    async_command<&clip_mask>("clip_mask", CommandFamily::Library),
    async_command<&clip_open_link>("clip_open_link", CommandFamily::Library),
    async_command<&clip_original>("clip_original", CommandFamily::Library),
    async_command<&clip_reveal>("clip_reveal", CommandFamily::Library),
    async_command<&clip_save_image>("clip_save_image", CommandFamily::Library),
    async_command<&clip_set_collections>("clip_set_collections", CommandFamily::Library),
    async_command<&clip_set_quick_transform>("clip_set_quick_transform", CommandFamily::Library),
    async_command<&clip_set_title>("clip_set_title", CommandFamily::Library),
    async_command<&clip_set_trigger>("clip_set_trigger", CommandFamily::Library),
    async_command<&clip_unmask>("clip_unmask", CommandFamily::Library),
    async_command<&clip_write>("clip_write", CommandFamily::Library),
    async_command<&clips_file>("clips_file", CommandFamily::Library),
    async_command<&clips_set_saved>("clips_set_saved", CommandFamily::Library),
    async_command<&collection_create>("collection_create", CommandFamily::Library),
    async_command<&collection_delete>("collection_delete", CommandFamily::Library),
    async_command<&collection_move>("collection_move", CommandFamily::Library),
    async_command<&collection_rename>("collection_rename", CommandFamily::Library),
    async_command<&collection_set_places>("collection_set_places", CommandFamily::Library),
    async_command<&collections>("collections", CommandFamily::Library),
    async_command<&library_copy>("library_copy", CommandFamily::Library),
    async_command<&library_counts>("library_counts", CommandFamily::Library),
    async_command<&library_sources>("library_sources", CommandFamily::Library),
    // Windows, notices, the queue window and the welcome
    sync_command<&app_quit>("app_quit", CommandFamily::Window),
    sync_command<&main_view_ready>("main_view_ready", CommandFamily::Window),
    sync_command<&notice_dismiss>("notice_dismiss", CommandFamily::Window),
    sync_command<&notice_hover>("notice_hover", CommandFamily::Window),
    sync_command<&notice_ready>("notice_ready", CommandFamily::Window),
    sync_command<&queue_placing_list>("queue_placing_list", CommandFamily::Window),
    sync_command<&queue_window_ask>("queue_window_ask", CommandFamily::Window),
    sync_command<&queue_window_collapse>("queue_window_collapse", CommandFamily::Window),
    sync_command<&queue_window_drag_start>("queue_window_drag_start", CommandFamily::Window),
    sync_command<&queue_window_mark>("queue_window_mark", CommandFamily::Window),
    sync_command<&queue_window_pin>("queue_window_pin", CommandFamily::Window),
    sync_command<&queue_window_pinned>("queue_window_pinned", CommandFamily::Window),
    sync_command<&queue_window_ready>("queue_window_ready", CommandFamily::Window),
    sync_command<&queue_window_reset>("queue_window_reset", CommandFamily::Window),
    sync_command<&theme_current>("theme_current", CommandFamily::Window),
    sync_command<&welcome_finish>("welcome_finish", CommandFamily::Window),
    sync_command<&welcome_pending>("welcome_pending", CommandFamily::Window),
    sync_command<&window_close>("window_close", CommandFamily::Window),
    sync_command<&window_minimize>("window_minimize", CommandFamily::Window),
    sync_command<&window_system_menu>("window_system_menu", CommandFamily::Window),
    sync_command<&window_toggle_maximize>("window_toggle_maximize", CommandFamily::Window),
    // Page diagnostics
    sync_command<&log_page_error>("log_page_error", CommandFamily::Diagnostics),
    // Reminders
    async_command<&reminder_queue>("reminder_queue", CommandFamily::Reminders),
    sync_command<&reminder_close>("reminder_close", CommandFamily::Reminders),
    sync_command<&reminder_open_popup>("reminder_open_popup", CommandFamily::Reminders),
    // The settings page
    async_command<&field_key_record_commit>("field_key_record_commit", CommandFamily::Settings),
    async_command<&field_search_trigger_set>("field_search_trigger_set", CommandFamily::Settings),
    async_command<&history_prune_count>("history_prune_count", CommandFamily::Settings),
    async_command<&hotkey_alt_graph_typing>("hotkey_alt_graph_typing", CommandFamily::Settings),
    async_command<&hotkey_record_commit>("hotkey_record_commit", CommandFamily::Settings),
    async_command<&monitor_list>("monitor_list", CommandFamily::Settings),
    async_command<&pick_screen_colour>("pick_screen_colour", CommandFamily::Settings),
    async_command<&privacy_app_suggestions>("privacy_app_suggestions", CommandFamily::Settings),
    async_command<&privacy_rule_check>("privacy_rule_check", CommandFamily::Settings),
    async_command<&rule_apply_existing>("rule_apply_existing", CommandFamily::Settings),
    async_command<&rule_matches_existing>("rule_matches_existing", CommandFamily::Settings),
    async_command<&save_settings>("save_settings", CommandFamily::Settings),
    async_command<&win_v_restart_explorer>("win_v_restart_explorer", CommandFamily::Settings),
    sync_command<&clipboard_history_set>("clipboard_history_set", CommandFamily::Settings),
    sync_command<&clipboard_history_state>("clipboard_history_state", CommandFamily::Settings),
    sync_command<&clipboard_history_takeover_off>("clipboard_history_takeover_off", CommandFamily::Settings),
    sync_command<&feedback_details>("feedback_details", CommandFamily::Settings),
    sync_command<&field_key_record_begin>("field_key_record_begin", CommandFamily::Settings),
    sync_command<&field_key_record_cancel>("field_key_record_cancel", CommandFamily::Settings),
    sync_command<&get_settings>("get_settings", CommandFamily::Settings),
    sync_command<&hotkey_record_begin>("hotkey_record_begin", CommandFamily::Settings),
    sync_command<&hotkey_record_cancel>("hotkey_record_cancel", CommandFamily::Settings),
    sync_command<&open_recovered_history>("open_recovered_history", CommandFamily::Settings),
    // Updates and capabilities
    async_command<&update_check>("update_check", CommandFamily::Updates),
    async_command<&update_download>("update_download", CommandFamily::Updates),
    sync_command<&app_capabilities>("app_capabilities", CommandFamily::Updates),
    sync_command<&update_restart>("update_restart", CommandFamily::Updates),
    sync_command<&update_status>("update_status", CommandFamily::Updates),
    // Field assist and field search
    async_command<&field_pick_again>("field_pick_again", CommandFamily::Fields),
    async_command<&field_pick_begin>("field_pick_begin", CommandFamily::Fields),
    async_command<&field_pick_choose>("field_pick_choose", CommandFamily::Fields),
    async_command<&field_pick_collapse>("field_pick_collapse", CommandFamily::Fields),
    async_command<&notice_announce>("notice_announce", CommandFamily::Fields),
    sync_command<&field_pick_close>("field_pick_close", CommandFamily::Fields),
    sync_command<&field_pick_dim>("field_pick_dim", CommandFamily::Fields),
    sync_command<&field_pick_discard>("field_pick_discard", CommandFamily::Fields),
    sync_command<&notice_preview_drawn>("notice_preview_drawn", CommandFamily::Fields),
    // Assignments
    async_command<&assignment_suggestions>("assignment_suggestions", CommandFamily::Assignments),
    async_command<&clip_set_assignments>("clip_set_assignments", CommandFamily::Assignments),
    async_command<&default_browser>("default_browser", CommandFamily::Assignments),
    async_command<&installed_apps>("installed_apps", CommandFamily::Assignments),
    async_command<&library_places>("library_places", CommandFamily::Assignments),
    async_command<&place_assign>("place_assign", CommandFamily::Assignments),
    async_command<&place_unassign>("place_unassign", CommandFamily::Assignments),
    async_command<&popup_assigned>("popup_assigned", CommandFamily::Assignments),
    async_command<&popup_assign_here>("popup_assign_here", CommandFamily::Assignments),
    async_command<&popup_undo_here>("popup_undo_here", CommandFamily::Assignments),
    async_command<&popup_unassign_here>("popup_unassign_here", CommandFamily::Assignments),
    // Forms
    async_command<&form_add_fields>("form_add_fields", CommandFamily::Forms),
    async_command<&form_clips>("form_clips", CommandFamily::Forms),
    async_command<&form_create>("form_create", CommandFamily::Forms),
    async_command<&form_delete>("form_delete", CommandFamily::Forms),
    async_command<&form_move>("form_move", CommandFamily::Forms),
    async_command<&form_queue>("form_queue", CommandFamily::Forms),
    async_command<&form_paste>("form_paste", CommandFamily::Forms),
    async_command<&form_rename>("form_rename", CommandFamily::Forms),
    async_command<&form_set_fields>("form_set_fields", CommandFamily::Forms),
    async_command<&form_set_places>("form_set_places", CommandFamily::Forms),
    async_command<&forms>("forms", CommandFamily::Forms),
    // Export, import and the log archive
    async_command<&logs_export>("logs_export", CommandFamily::Transfer),
    async_command<&transfer_export>("transfer_export", CommandFamily::Transfer),
    async_command<&transfer_import>("transfer_import", CommandFamily::Transfer),
    async_command<&transfer_pick>("transfer_pick", CommandFamily::Transfer),
    async_command<&transfer_prune_count>("transfer_prune_count", CommandFamily::Transfer),
    async_command<&transfer_unlock>("transfer_unlock", CommandFamily::Transfer),
    sync_command<&transfer_forget>("transfer_forget", CommandFamily::Transfer),
    // The browser extension
    async_command<&browser_check>("browser_check", CommandFamily::Browser),
    async_command<&browser_copy_report>("browser_copy_report", CommandFamily::Browser),
    async_command<&browser_install_extension>("browser_install_extension", CommandFamily::Browser),
    async_command<&browser_open_extensions>("browser_open_extensions", CommandFamily::Browser),
    async_command<&browser_overview>("browser_overview", CommandFamily::Browser),
    sync_command<&browser_open_welcome>("browser_open_welcome", CommandFamily::Browser),
    sync_command<&browser_revoke_all_sites>("browser_revoke_all_sites", CommandFamily::Browser),
    sync_command<&browser_revoke_site>("browser_revoke_site", CommandFamily::Browser),
    // Sync between devices
    async_command<&sync_join_pairing>("sync_join_pairing", CommandFamily::Sync),
    async_command<&sync_pick_receive_folder>("sync_pick_receive_folder", CommandFamily::Sync),
    async_command<&sync_set_outside_wifi>("sync_set_outside_wifi", CommandFamily::Sync),
    sync_command<&sync_begin_pairing>("sync_begin_pairing", CommandFamily::Sync),
    sync_command<&sync_cancel_pairing>("sync_cancel_pairing", CommandFamily::Sync),
    sync_command<&sync_clear_receive_folder>("sync_clear_receive_folder", CommandFamily::Sync),
    sync_command<&sync_set_hidden_clips>("sync_set_hidden_clips", CommandFamily::Sync),
    sync_command<&sync_set_history_days>("sync_set_history_days", CommandFamily::Sync),
    sync_command<&sync_set_paused>("sync_set_paused", CommandFamily::Sync),
    sync_command<&sync_set_saved_only>("sync_set_saved_only", CommandFamily::Sync),
    sync_command<&sync_unpair>("sync_unpair", CommandFamily::Sync),
    sync_command<&sync_view>("sync_view", CommandFamily::Sync),
};

}  // namespace

const CommandTable& program_command_table() {
  static const CommandTable table(kCommands);
  return table;
}

bool invoke_handler(Invoke invoke) {
  static const RuntimeSource shared = []() -> runtime::Runtime& { return runtime::Runtime::shared(); };
  return dispatch_command(std::move(invoke), program_command_table(), shared);
}

}  // namespace qm::app
