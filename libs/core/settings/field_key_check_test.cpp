#include <gtest/gtest.h>

#include "core/settings/field_key_check.h"

namespace qm {
namespace {

TEST(FieldKey, CheckingAgainstTheOtherKeyAndTheHotkeys) {
  AppSettings settings = default_settings();
  settings.field_toggle_key = "Ctrl+Space";
  settings.hotkey = "Win+V";
  settings.open_main_hotkey = "nonsense";
  settings.field_search_hotkey = "";
  struct Case {
    FieldKeyRole role;
    std::string text;
    std::string outcome;
  };
  const Case cases[] = {
      {FieldKeyRole::Accept, "Ctrl+Space", "!same"}, {FieldKeyRole::Toggle, "Win+V", "!hotkey"},
      {FieldKeyRole::Toggle, "v+win", "!hotkey"},    {FieldKeyRole::Toggle, "Win+Shift+V", "ok"},
      {FieldKeyRole::Toggle, "Ctrl+Space", "ok"},  // only the accept key is compared
      {FieldKeyRole::Toggle, "Tab", "!same"},        {FieldKeyRole::Accept, "Escape", "!reserved"},
      {FieldKeyRole::Accept, "Ctrl+Enter", "ok"},
  };
  for (const Case& c : cases) {
    auto checked = check_field_key(c.role, c.text, settings);
    EXPECT_EQ(checked ? "ok" : "!" + std::string(field_key_error_word(checked.error())), c.outcome) << c.text;
  }
}

TEST(FieldKey, SparesAreTriedInOrder) {
  AppSettings settings = default_settings();
  settings.field_accept_key = "Ctrl+Space";
  settings.paste_next_hotkey = "Ctrl+Shift+Space";
  EXPECT_EQ(field_key_text(pick_spare_field_key(FieldKeyRole::Toggle, settings)), "Ctrl+Shift+Enter");
  settings.copy_to_queue_hotkey = "Ctrl+Shift+Enter";
  EXPECT_EQ(field_key_text(pick_spare_field_key(FieldKeyRole::Toggle, settings)), "Ctrl+Space");

  settings = default_settings();
  settings.field_toggle_key = "Tab";
  EXPECT_EQ(field_key_text(pick_spare_field_key(FieldKeyRole::Accept, settings)), "Ctrl+Enter");
}

}  // namespace
}  // namespace qm
