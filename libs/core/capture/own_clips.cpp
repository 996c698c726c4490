// CaptureHost's clips the program makes itself: generated pictures and transform results.
#include "core/capture/capture_host.h"

#include "base/expected_macros.h"
#include "base/log.h"
#include "core/capture/privacy_filter.h"
#include "core/crypto/blob_files.h"
#include "core/pictures/decode_picture_rgba.h"
#include "core/settings/settings_store.h"
#include "core/store/clip_store.h"
#include "core/store/db/clip_content_text.h"
#include "core/transforms/transform_catalogue.h"

namespace qm {
namespace {

constexpr const char* kOwnClipsLogTarget = "quillmere_core::capture";
constexpr std::uint8_t kPictureNotDecodable = 12;

CapturedClip own_captured(ClipKind kind) {
  CapturedClip clip;
  clip.kind = kind;
  clip.source_app = std::string(kOwnAppName);
  clip.source_process = std::string(kOwnProcessName);
  return clip;
}

// Refused by the capture rules: 3 when too large, else 2.
TransformedClipOutcome refused(const PrivacyDecision& decision) {
  return {decision.reason == SkipReason::TooLarge ? std::uint8_t{3} : std::uint8_t{2}, 0, std::nullopt};
}

bool kept_unmasked(const PrivacyDecision& decision) { return decision.keep && !decision.masked; }

}  // namespace

std::expected<Clip, StoreError> CaptureHost::insert_own_clip(CapturedClip captured,
                                                             const std::optional<std::string>& blob) {
  auto inserted = parts_.store->insert_captured(std::move(captured));
  if (!inserted) {
    if (blob) remove_blob_logged(*blob);
    return std::unexpected(inserted.error());
  }
  tidy_duplicate_blob(blob, inserted->clip, inserted->existed);
  QM_TRY(apply_retention_from_settings());
  notify_clip_listeners(inserted->clip);
  return inserted->clip;
}

std::expected<Clip, StoreError> CaptureHost::store_generated_clip(const ClipboardPicture& picture) {
  QM_ASSIGN_OR_RETURN(const std::string blob, parts_.blobs->write_blob(Id::random_v4(), picture.png));
  CapturedClip clip = own_captured(ClipKind::Image);
  clip.content = to_bytes(hash_clip_content(picture.format, picture.png, picture.width, picture.height));
  clip.blob_path = blob;
  clip.size_bytes = picture.png.size();
  return insert_own_clip(std::move(clip), blob);
}

std::expected<TransformedClipOutcome, StoreError> CaptureHost::store_transformed_clip(const TransformCall& call) {
  if (catalogue_entry(call.id).input == TransformInputKind::Nothing) return TransformedClipOutcome{1, 0, std::nullopt};
  if (call.text_input) {
    const PrivacyDecision decision = capture_text_decision(*call.text_input);
    if (!kept_unmasked(decision)) return refused(decision);
  }
  const TransformOutput output = call.run ? call.run() : TransformOutput{};
  if (!output.ok) {
    const std::uint8_t code = output.error ? static_cast<std::uint8_t>(*output.error) : 0;
    return TransformedClipOutcome{1, code, std::nullopt};
  }
  if (!output.png && output.text.empty()) return TransformedClipOutcome{1, 0, std::nullopt};
  if (output.png) {
    auto decoded = decode_picture_rgba(*output.png);
    if (!decoded) return TransformedClipOutcome{1, kPictureNotDecodable, std::nullopt};
    QM_ASSIGN_OR_RETURN(Clip stored, store_generated_clip({"PNG", *output.png, decoded->width, decoded->height}));
    return TransformedClipOutcome{0, 0, std::move(stored)};
  }
  const PrivacyDecision decision = capture_text_decision(output.text);
  if (!decision.keep) {
    log::get(kOwnClipsLogTarget).info("transformed clip not stored: {}", skip_reason_debug(decision.reason));
    return refused(decision);
  }
  CapturedClip clip = own_captured(ClipKind::Text);
  clip.content = to_bytes(output.text);
  clip.size_bytes = output.text.size();
  clip.masked = decision.masked;
  clip.masked_by = decision.mask;
  QM_ASSIGN_OR_RETURN(Clip stored, insert_own_clip(std::move(clip), std::nullopt));
  const std::uint8_t masked = stored.masked ? 1 : 0;
  return TransformedClipOutcome{0, masked, std::move(stored)};
}

}  // namespace qm
