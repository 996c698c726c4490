#include "core/store/clips/masked_by.h"

#include "base/expected_macros.h"
#include "base/json/parse.h"
#include "base/json/read.h"
#include "base/json/write.h"
#include "core/crypto/content_cipher.h"
#include "core/store/db/store_log.h"

namespace qm {

namespace {

json::Json reason_object(const MaskedBy& reason) {
  json::Json out = json::Json::object();
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, MaskedBy::MarkedPrivate>) {
          out["by"] = "markedPrivate";
        } else if constexpr (std::is_same_v<T, MaskedBy::Template>) {
          out["by"] = "template";
          out["id"] = v.id;
        } else if constexpr (std::is_same_v<T, MaskedBy::Rule>) {
          out["by"] = "rule";
          out["note"] = v.note;
        } else {
          out["by"] = "user";
        }
      },
      reason.value);
  return out;
}

// The one text member a variant carries, exactly once and as a string.
std::expected<std::string, json::Error> variant_field(const json::Node& node, std::string_view what,
                                                      std::string_view name) {
  json::RecordReader record(node, what, {name}, false);
  QM_TRY(record);
  if (auto missing = record.require({0})) return std::unexpected(*missing);
  return json::read_string(*record.get(0));
}

}  // namespace

std::string masked_by_serialize(const MaskedBy& reason) { return json::write_compact(reason_object(reason)); }

void masked_by_json(json::Json& object, const std::optional<MaskedBy>& reason) {
  object["maskedBy"] = reason ? reason_object(*reason) : json::Json(nullptr);
}

std::expected<MaskedBy, json::Error> parse_masked_by(std::string_view text) {
  QM_ASSIGN_OR_RETURN(auto node, json::parse(text));
  return read_masked_by(node);
}

std::expected<MaskedBy, json::Error> read_masked_by(const json::Node& node) {
  if (node.kind != json::Kind::Object)
    return std::unexpected(json::invalid_type(node, "internally tagged enum MaskedBy"));
  const json::Member* tag = nullptr;
  for (const auto& m : node.members) {
    if (m.name != "by") continue;
    if (tag) return std::unexpected(json::duplicate_field(m));
    tag = &m;
  }
  if (!tag) return std::unexpected(json::missing_field("by", node.end));
  QM_ASSIGN_OR_RETURN(auto by, json::read_string(tag->value));
  if (by == "markedPrivate") return MaskedBy{MaskedBy::MarkedPrivate{}};
  if (by == "user") return MaskedBy{MaskedBy::User{}};
  if (by == "template") {
    QM_ASSIGN_OR_RETURN(auto id, variant_field(node, "struct variant MaskedBy::Template", "id"));
    return MaskedBy{MaskedBy::Template{std::move(id)}};
  }
  if (by == "rule") {
    QM_ASSIGN_OR_RETURN(auto note, variant_field(node, "struct variant MaskedBy::Rule", "note"));
    return MaskedBy{MaskedBy::Rule{std::move(note)}};
  }
  return std::unexpected(json::unknown_variant(tag->value, {"markedPrivate", "template", "rule", "user"}));
}

std::expected<std::optional<Bytes>, StoreError> encode_masked_by(const ContentCipher& cipher,
                                                                 const std::optional<MaskedBy>& reason) {
  if (!reason) return std::optional<Bytes>{};
  std::string text;
  text.reserve(128);
  text += masked_by_serialize(*reason);
  QM_ASSIGN_OR_RETURN(auto sealed, cipher.encrypt_text(text));
  return std::optional<Bytes>{std::move(sealed)};
}

std::optional<MaskedBy> decode_masked_by(std::string_view clip_id_text, const ContentCipher& cipher,
                                         std::optional<ByteView> column) {
  if (!column) return std::nullopt;
  auto text = cipher.decrypt_text(*column);
  if (!text) {
    store_log().warn("clip {}: cannot decrypt what masked it ({}); left out", clip_id_text, text.error().text());
    return std::nullopt;
  }
  auto reason = parse_masked_by(*text);
  if (!reason) {
    store_log().warn("clip {}: what masked it is not readable ({}); left out", clip_id_text, reason.error().text());
    return std::nullopt;
  }
  return std::move(*reason);
}

}  // namespace qm
