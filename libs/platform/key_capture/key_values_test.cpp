#include "platform/key_capture/key_values.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(KeyValuesTest, NamedKeysAreTheNonCharacterKeys) {
  const std::vector<std::pair<std::uint16_t, std::optional<std::string>>> rows{
      {0x08, "Backspace"}, {0x0D, "Enter"},   {0x25, "ArrowLeft"}, {0x5D, "ContextMenu"}, {0x70, "F1"},
      {0x87, "F24"},       {0x88, std::nullopt}, {0x41, std::nullopt}, {0x20, std::nullopt}, {0x10, std::nullopt}};
  for (const auto& [vk, name] : rows) EXPECT_EQ(named_key(vk), name) << vk;
}

TEST(KeyValuesTest, KeyCodesFollowTheScanCodeAndTheExtendedFlag) {
  struct Row {
    std::uint32_t scan;
    bool extended;
    std::string_view code;
  };
  const std::vector<Row> rows{
      {0x45, false, "Pause"},       {0x45, true, "NumLock"},      {0x1D, false, "ControlLeft"},
      {0x1D, true, "ControlRight"}, {0x38, false, "AltLeft"},     {0x38, true, "AltRight"},
      {0x00, false, "Unidentified"}, {0x01, false, "Escape"},     {0x1E, false, "KeyA"},
      {0x53, false, "NumpadDecimal"}, {0x54, false, "Unidentified"}, {0x56, false, "IntlBackslash"},
      {0x58, false, "F12"},         {0x7D, false, "IntlYen"},     {0x7E, false, "Unidentified"},
      {0x1C, true, "NumpadEnter"},  {0x5B, true, "MetaLeft"},     {0x1E, true, "Unidentified"},
      {0x11E, false, "KeyA"},
  };
  for (const Row& row : rows) EXPECT_EQ(key_code(row.scan, row.extended), row.code) << row.scan << row.extended;
}

}  // namespace
}  // namespace qm::platform
