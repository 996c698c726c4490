#include "core/assignments/normalize_target.h"

#include <algorithm>

#include "base/utf8.h"
#include "core/assignments/key_text.h"
#include "core/assignments/site_key.h"

namespace qm {
namespace {

using Target = AssignmentTarget;

// Absent stays absent; a text that folds to nothing becomes absent.
void fold_optional(std::optional<std::string>& text) {
  if (text) text = fold_key_text(*text);
}

// Process names are folded and lose a final ".exe"; none when nothing is left.
std::optional<std::string> clean_process(const std::string& process) {
  auto folded = fold_key_text(process);
  if (!folded) return std::nullopt;
  return strip_exe_suffix(std::move(*folded));
}

std::optional<Target> normalize_app(Target::App app) {
  auto name = fold_key_text(app.name);
  if (!name) return std::nullopt;
  app.name = std::move(*name);
  if (app.process) app.process = clean_process(*app.process);
  if (app.exe && trim_unicode(*app.exe).empty()) app.exe.reset();
  return Target{std::move(app)};
}

std::optional<Target> normalize_site(Target::Site site) {
  auto domain = normalize_site_key(site.domain);
  if (!domain) return std::nullopt;
  site.domain = std::move(*domain);
  return Target{std::move(site)};
}

void normalize_fingerprint(FieldFingerprint& fp) {
  std::vector<std::string> hashes;
  for (const std::string& hash : fp.title_hashes) {
    if (hashes.size() == 3) break;
    if (auto folded = fold_key_text(hash)) hashes.push_back(std::move(*folded));
  }
  fp.title_hashes = std::move(hashes);
  fold_optional(fp.window_class);
  fold_optional(fp.automation_id);
  fold_optional(fp.name);
  fold_optional(fp.class_name);
  fold_optional(fp.framework);
  if (fp.ancestors.size() > 3) fp.ancestors.resize(3);
  for (AncestorFeatures& ancestor : fp.ancestors) fold_optional(ancestor.name_hash);
  if (fp.page) {
    PageFingerprint& page = *fp.page;
    fold_optional(page.name_attribute);
    fold_optional(page.autocomplete);
    fold_optional(page.form);
    fold_optional(page.frame);
    if (page == PageFingerprint{}) fp.page.reset();
  }
  if (fp.position) {
    fp.position->x = std::min<std::uint16_t>(fp.position->x, 1000);
    fp.position->y = std::min<std::uint16_t>(fp.position->y, 1000);
  }
}

std::optional<Target> normalize_field(Target::Field field) {
  auto app = fold_key_text(field.app);
  if (!app) return std::nullopt;
  field.app = std::move(*app);
  auto process = clean_process(field.process);
  if (!process || app_name_is_opaque(*process)) return std::nullopt;
  field.process = std::move(*process);
  if (field.domain) {
    field.domain = normalize_site_key(*field.domain);
    if (!field.domain) return std::nullopt;
  }
  fold_optional(field.label);
  fold_optional(field.name);
  normalize_fingerprint(field.fingerprint);
  return Target{std::move(field)};
}

}  // namespace

std::optional<Target> normalize_target(Target target) {
  if (auto* app = std::get_if<Target::App>(&target.value)) return normalize_app(std::move(*app));
  if (auto* site = std::get_if<Target::Site>(&target.value)) return normalize_site(std::move(*site));
  return normalize_field(std::move(std::get<Target::Field>(target.value)));
}

std::optional<Target> target_from_context(const std::optional<std::string>& app_name,
                                          const std::optional<std::string>& process,
                                          const std::optional<std::string>& exe,
                                          const std::optional<std::string>& site) {
  if (site) return normalize_target(Target{Target::Site{*site}});
  // Clips received through sync carry "sync:" and the device as their source process.
  if (process && process->size() >= 5 && process->starts_with("sync:")) return std::nullopt;
  if (!app_name || trim_unicode(*app_name).empty() || app_name_is_opaque(*app_name)) {
    return std::nullopt;
  }
  std::optional<std::string> kept_process;
  if (process && !app_name_is_opaque(*process)) kept_process = process;
  return normalize_target(Target{Target::App{*app_name, kept_process, exe}});
}

}  // namespace qm
