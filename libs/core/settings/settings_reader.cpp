#include "core/settings/settings_reader.h"

#include <bitset>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "core/settings/settings_read_helpers.h"
#include "core/settings/settings_fields.h"

namespace qm {

namespace {

constexpr std::size_t kFieldCount = 69;

const std::vector<std::string_view>& field_names() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& field : settings_fields()) out.push_back(field.name);
    return out;
  }();
  return names;
}

std::expected<AppSettings, json::Error> read_record(const json::Node& node) {
  auto fields = settings_fields();
  auto reader = settings_read::record(node, "struct AppSettings", field_names());
  QM_TRY(reader);
  AppSettings settings = default_settings();
  std::bitset<kFieldCount> read;
  auto failure = settings_read::read_fields(reader, [&](std::size_t index, const json::Node& value) {
    read.set(index);
    return fields[index].read(value, settings);
  });
  if (failure) return std::unexpected(std::move(*failure));
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (!read.test(i) && fields[i].absent) fields[i].absent(settings);
  return settings;
}

}  // namespace

std::expected<AppSettings, json::Error> parse_settings_json(std::string_view text, std::size_t& offset) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse_prefix(text, offset));
  return read_record(node);
}

std::expected<AppSettings, json::Error> parse_settings_file_text(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text));
  return read_record(node);
}

std::expected<AppSettings, json::Error> read_settings_from_ui(const json::Node& record) { return read_record(record); }

std::expected<AppSettings, json::Error> read_settings_from_ui(const nlohmann::ordered_json& value) {
  QM_ASSIGN_OR_RETURN(auto node, json::from_value(value));
  return read_record(node);
}

}  // namespace qm
