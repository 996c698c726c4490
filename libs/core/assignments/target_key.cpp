#include "core/assignments/target_key.h"

#include <fmt/format.h>

#include "core/assignments/key_text.h"
#include "core/crypto/sha256.h"

namespace qm {

std::string assignment_target_key(const AssignmentTarget& target) {
  if (const auto* app = target.app()) return "app:" + key_lower(app->name);
  if (const auto* site = target.site()) return "site:" + key_lower(site->domain);
  const auto& field = *target.field();
  return field_target_key(field.process, field.fingerprint, field.domain);
}

std::string field_target_key(std::string_view process, const FieldFingerprint& fingerprint,
                             const std::optional<std::string>& domain) {
  const std::optional<std::string>* parts[] = {&domain,
                                               &fingerprint.window_class,
                                               nullptr,  // the control kind
                                               &fingerprint.automation_id,
                                               &fingerprint.name,
                                               &fingerprint.class_name,
                                               &fingerprint.framework};
  Sha256 digest;
  for (const auto* part : parts) {
    std::string text = part ? (*part ? key_lower(**part) : std::string())
                            : key_lower(field_control_text(fingerprint.control));
    digest.update(text).update_byte(0);
  }
  if (fingerprint.alike && fingerprint.position) {
    digest.update(fmt::format("{}:{}", fingerprint.position->x / 60, fingerprint.position->y / 60));
  }
  auto hash = digest.finish();
  return "field:" + key_lower(process) + ":" + to_hex(hash, 8);
}

std::string assignment_target_key_of_input(const AssignmentTarget& target) {
  const auto* field = target.field();
  if (!field) return assignment_target_key(target);
  if (field->domain) return "site:" + key_lower(*field->domain);
  return "app:" + key_lower(field->app);
}

std::vector<std::string> parse_target_key(std::string_view key) {
  std::vector<std::string> keys{std::string(key)};
  if (key.size() < 5 || !key.starts_with("site:")) return keys;
  std::string_view rest = key.substr(5);
  for (;;) {
    auto dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest = rest.substr(dot + 1);
    if (rest.empty()) break;
    keys.push_back("site:" + std::string(rest));
  }
  return keys;
}

}  // namespace qm
