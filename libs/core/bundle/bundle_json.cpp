#include "core/bundle/bundle_json.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/settings/privacy_readers.h"
#include "core/settings/settings_reader.h"
#include "core/settings/settings_writer.h"

namespace qm {

namespace {

using json::Json;
using json::Node;

Json time_json(const std::optional<TimeMs>& at) { return at ? Json(bundle_time_text(*at)) : Json(nullptr); }

Json assignment_json(const BundleAssignment& assignment) {
  Json out = Json::object();
  Json target = assignment_target_json(assignment.target);
  // A program's path belongs to the computer it was found on.
  if (assignment.target.app()) target.erase("exe");
  out["target"] = std::move(target);
  if (assignment.schedule) out["schedule"] = assignment_schedule_json(assignment.schedule);
  if (assignment.quick_transform) out["quickTransform"] = std::string(transform_name(*assignment.quick_transform));
  return out;
}

Json clip_json(const BundleClip& clip) {
  Json out = Json::object();
  out["kind"] = std::string(clip_kind_name(clip.kind));
  out["content"] = clip.content;
  if (clip.png) out["png"] = base64_encode(*clip.png);
  if (clip.rtf) out["rtf"] = base64_encode(*clip.rtf);
  if (clip.html) out["html"] = base64_encode(*clip.html);
  out["createdAt"] = bundle_time_text(clip.created_at);
  out["sourceApp"] = json::text_or_null(clip.source_app);
  out["sourceProcess"] = json::text_or_null(clip.source_process);
  if (clip.source_site) out["sourceSite"] = *clip.source_site;
  out["pinned"] = clip.pinned;
  out["saved"] = clip.saved;
  out["title"] = json::text_or_null(clip.title);
  out["collections"] = clip.collections;
  out["origin"] = std::string(clip_origin_name(clip.origin));
  out["trigger"] = json::text_or_null(clip.trigger);
  out["triggerIgnoresCase"] = clip.trigger_ignores_case;
  if (clip.quick_transform) out["quickTransform"] = std::string(transform_name(*clip.quick_transform));
  out["masked"] = clip.masked;
  masked_by_json(out, clip.masked_by);
  out["userUnmasked"] = clip.user_unmasked;
  out["cloudOptOut"] = clip.cloud_opt_out;
  out["lastPastedAt"] = time_json(clip.last_pasted_at);
  if (!clip.assignments.empty()) {
    Json list = Json::array();
    for (const BundleAssignment& assignment : clip.assignments) list.push_back(assignment_json(assignment));
    out["assignments"] = std::move(list);
  }
  return out;
}

// ---- reading ----

std::expected<TimeMs, json::Error> read_time(const Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  auto at = parse_rfc3339(text);
  if (!at) return std::unexpected(json::custom(fmt::format("invalid date-time: {}", at.error()), node));
  return *at;
}

// Canonical base64 only: exact padding, and the unused bits of the last character zero (the
// decoder leaves those unchecked), so one byte string has one text.
std::expected<Bytes, json::Error> read_base64(const Node& node) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  std::optional<Bytes> bytes = base64_decode(text);
  if (bytes && text.size() >= 4 && text.ends_with('=')) {
    const std::size_t tail = bytes->size() % 3;
    const ByteView last(bytes->data() + bytes->size() - tail, tail);
    if (base64_encode(last) != std::string_view(text).substr(text.size() - 4)) bytes.reset();
  }
  if (!bytes) return std::unexpected(json::custom("invalid base64: expected canonical base64 with padding", node));
  return std::move(*bytes);
}

std::expected<std::optional<Bytes>, json::Error> read_optional_bytes(const Node& node) {
  return json::read_optional(node, read_base64);
}

std::expected<std::optional<std::string>, json::Error> read_optional_text(const Node& node) {
  return json::read_optional(node, json::read_string);
}

// Any value; one that names no transform of the catalogue is none.
std::optional<TransformId> lenient_transform(const Node& node) {
  auto id = read_transform(node);
  return id ? std::optional<TransformId>(*id) : std::nullopt;
}

std::expected<BundleAssignment, json::Error> read_assignment(const Node& node) {
  enum : std::size_t { kTarget, kSchedule, kQuickTransform };
  json::RecordReader record(node, "struct BundleAssignment", {"target", "schedule", "quickTransform"}, false);
  QM_TRY(record);
  BundleAssignment out;
  for (const auto& [index, value] : record.fields()) {
    switch (index) {
      case kTarget: {
        QM_ASSIGN_OR_RETURN(out.target, read_assignment_target(*value));
        break;
      }
      case kSchedule: {
        QM_ASSIGN_OR_RETURN(out.schedule, read_schedule(*value));
        break;
      }
      case kQuickTransform: out.quick_transform = lenient_transform(*value); break;
    }
  }
  if (auto missing = record.require({kTarget})) return std::unexpected(*missing);
  return out;
}

template <typename T>
std::expected<T, json::Error> read_named(const Node& node, std::optional<T> (*from_name)(std::string_view),
                                         const std::vector<std::string_view>& names) {
  QM_ASSIGN_OR_RETURN(const std::string text, json::read_string(node));
  const std::optional<T> value = from_name(text);
  if (!value) return std::unexpected(json::unknown_variant(node, names));
  return *value;
}

std::expected<BundleClip, json::Error> read_clip(const Node& node) {
  enum : std::size_t {
    kKind, kContent, kPng, kRtf, kHtml, kCreatedAt, kSourceApp, kSourceProcess, kSourceSite, kPinned, kSaved,
    kTitle, kCollections, kOrigin, kTrigger, kTriggerIgnoresCase, kQuickTransform, kMasked, kMaskedBy,
    kUserUnmasked, kCloudOptOut, kLastPastedAt, kAssignments
  };
  json::RecordReader record(node, "struct BundleClip",
                            {"kind", "content", "png", "rtf", "html", "createdAt", "sourceApp", "sourceProcess",
                             "sourceSite", "pinned", "saved", "title", "collections", "origin", "trigger",
                             "triggerIgnoresCase", "quickTransform", "masked", "maskedBy", "userUnmasked",
                             "cloudOptOut", "lastPastedAt", "assignments"},
                            false);
  QM_TRY(record);
  BundleClip out;
  for (const auto& [index, value] : record.fields()) {
    const Node& v = *value;
    switch (index) {
      case kKind: {
        QM_ASSIGN_OR_RETURN(out.kind, read_named(v, clip_kind_from_name, {"text", "image", "files"}));
        break;
      }
      case kContent: {
        QM_ASSIGN_OR_RETURN(out.content, json::read_string(v));
        break;
      }
      case kPng: {
        QM_ASSIGN_OR_RETURN(out.png, read_optional_bytes(v));
        break;
      }
      case kRtf: {
        QM_ASSIGN_OR_RETURN(out.rtf, read_optional_bytes(v));
        break;
      }
      case kHtml: {
        QM_ASSIGN_OR_RETURN(out.html, read_optional_bytes(v));
        break;
      }
      case kCreatedAt: {
        QM_ASSIGN_OR_RETURN(out.created_at, read_time(v));
        break;
      }
      case kSourceApp: {
        QM_ASSIGN_OR_RETURN(out.source_app, read_optional_text(v));
        break;
      }
      case kSourceProcess: {
        QM_ASSIGN_OR_RETURN(out.source_process, read_optional_text(v));
        break;
      }
      case kSourceSite: {
        QM_ASSIGN_OR_RETURN(out.source_site, read_optional_text(v));
        break;
      }
      case kPinned: {
        QM_ASSIGN_OR_RETURN(out.pinned, json::read_bool(v));
        break;
      }
      case kSaved: {
        QM_ASSIGN_OR_RETURN(out.saved, json::read_bool(v));
        break;
      }
      case kTitle: {
        QM_ASSIGN_OR_RETURN(out.title, read_optional_text(v));
        break;
      }
      case kCollections: {
        QM_ASSIGN_OR_RETURN(out.collections, json::read_string_list(v));
        break;
      }
      case kOrigin: {
        QM_ASSIGN_OR_RETURN(out.origin, read_named(v, clip_origin_from_name,
                                                   {"copied", "written", "imported", "windowsHistory"}));
        break;
      }
      case kTrigger: {
        QM_ASSIGN_OR_RETURN(out.trigger, read_optional_text(v));
        break;
      }
      case kTriggerIgnoresCase: {
        QM_ASSIGN_OR_RETURN(out.trigger_ignores_case, json::read_bool(v));
        break;
      }
      case kQuickTransform: out.quick_transform = lenient_transform(v); break;
      case kMasked: {
        QM_ASSIGN_OR_RETURN(out.masked, json::read_bool(v));
        break;
      }
      case kMaskedBy: {
        QM_ASSIGN_OR_RETURN(out.masked_by, json::read_optional(v, read_masked_by));
        break;
      }
      case kUserUnmasked: {
        QM_ASSIGN_OR_RETURN(out.user_unmasked, json::read_bool(v));
        break;
      }
      case kCloudOptOut: {
        QM_ASSIGN_OR_RETURN(out.cloud_opt_out, json::read_bool(v));
        break;
      }
      case kLastPastedAt: {
        QM_ASSIGN_OR_RETURN(out.last_pasted_at, json::read_optional(v, read_time));
        break;
      }
      case kAssignments: {
        QM_ASSIGN_OR_RETURN(out.assignments, json::read_list(v, read_assignment));
        break;
      }
    }
  }
  if (auto missing = record.require({kKind, kContent, kCreatedAt})) return std::unexpected(*missing);
  return out;
}

std::expected<std::optional<std::vector<PrivacyRule>>, json::Error> read_rules(const Node& node) {
  return json::read_optional(node, deserialize_privacy_rules);
}

std::expected<std::optional<AppSettings>, json::Error> read_settings(const Node& node) {
  // The settings file's own reader, over the positioned value, so its errors point into the bundle.
  return json::read_optional(node, [](const Node& record) { return read_settings_from_ui(record); });
}

// About the text's length, a little over: a large bundle's text is then not grown by doubling,
// when the old and the new buffer would both be held.
std::size_t estimated_length(const Bundle& bundle) {
  std::size_t bytes = 4096;
  for (const BundleClip& clip : bundle.clips) {
    bytes += 512 + clip.content.size() + clip.content.size() / 16;
    for (const auto* part : {&clip.png, &clip.rtf, &clip.html})
      if (*part) bytes += (*part)->size() / 3 * 4 + 4;
  }
  return bytes;
}

}  // namespace

std::string bundle_time_text(TimeMs at) {
  const TimeMs millis = ((at % 1000) + 1000) % 1000;
  const std::string seconds = format_utc(at - millis, "%Y-%m-%dT%H:%M:%S");
  return millis == 0 ? seconds + "Z" : fmt::format("{}.{:03}Z", seconds, millis);
}

void write_bundle_json(const Bundle& bundle, std::string& out) {
  out.reserve(out.size() + estimated_length(bundle));
  out += "{\"exportedAt\":";
  out += json::write_compact(Json(bundle_time_text(bundle.exported_at)));
  out += ",\"device\":";
  out += json::write_compact(Json(bundle.device));
  out += ",\"collections\":";
  out += json::write_compact(Json(bundle.collections));
  out += ",\"clips\":[";
  // One clip's tree at a time: the pictures' base64 texts are never all held twice.
  for (std::size_t i = 0; i < bundle.clips.size(); ++i) {
    if (i) out += ',';
    out += json::write_compact(clip_json(bundle.clips[i]));
  }
  out += "],\"rules\":";
  out += bundle.rules ? json::write_compact(privacy_rules_json(*bundle.rules)) : std::string("null");
  serialize_bundle_settings(bundle.settings, out);
  out += '}';
}

std::expected<Bundle, json::Error> export_bundle_read(ByteView plaintext) {
  const json::ParseOptions options{.max_depth = 128, .positions = true, .refuse_repeated_names = true};
  QM_ASSIGN_OR_RETURN(const Node node, json::parse(as_text(plaintext), options));
  enum : std::size_t { kExportedAt, kDevice, kCollections, kClips, kRules, kSettings };
  json::RecordReader record(node, "struct Bundle", {"exportedAt", "device", "collections", "clips", "rules", "settings"},
                            false);
  QM_TRY(record);
  Bundle out;
  for (const auto& [index, value] : record.fields()) {
    switch (index) {
      case kExportedAt: {
        QM_ASSIGN_OR_RETURN(out.exported_at, read_time(*value));
        break;
      }
      case kDevice: {
        QM_ASSIGN_OR_RETURN(out.device, json::read_string(*value));
        break;
      }
      case kCollections: {
        QM_ASSIGN_OR_RETURN(out.collections, json::read_string_list(*value));
        break;
      }
      case kClips: {
        QM_ASSIGN_OR_RETURN(out.clips, json::read_list(*value, read_clip));
        break;
      }
      case kRules: {
        QM_ASSIGN_OR_RETURN(out.rules, read_rules(*value));
        break;
      }
      case kSettings: {
        QM_ASSIGN_OR_RETURN(out.settings, read_settings(*value));
        break;
      }
    }
  }
  if (auto missing = record.require({kExportedAt, kDevice, kCollections, kClips})) return std::unexpected(*missing);
  return out;
}

}  // namespace qm
