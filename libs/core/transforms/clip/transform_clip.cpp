#include "core/transforms/clip/transform_clip.h"

#include "base/utf8.h"
#include "core/transforms/clip/path_transforms.h"
#include "core/transforms/text/transform_apply.h"
#include "core/transforms/transform_catalogue.h"

namespace qm {
namespace {

TransformOutput recognised_text(ByteView png, const PictureReaders& readers) {
  auto text = readers.recognise_text(png);
  if (!text) return failed_output(text.error());
  if (trim_unicode(*text).empty()) return failed_output(TransformError::NoText);
  return text_output(std::move(*text));
}

TransformOutput picture_transform(TransformId id, const TransformInput& input, const PictureReaders& readers) {
  const auto* picture = std::get_if<PictureInput>(&input);
  if (!picture) return failed_output(TransformError::NotImage);
  if (picture->png.empty()) return failed_output(TransformError::ImageUnreadable);
  if (id == TransformId::OcrText) return recognised_text(picture->png, readers);
  return readers.read_qr_codes(picture->png);
}

TransformOutput files_transform(TransformId id, const TransformInput& input) {
  const auto* files = std::get_if<FilesInput>(&input);
  if (!files || !is_path_transform(id)) return failed_output(TransformError::NotFiles);
  return text_output(path_transform_text(id, files->paths));
}

}  // namespace

TransformOutput transform_clip(TransformId id, const TransformInput& input, const PictureReaders& readers) {
  switch (catalogue_entry(id).input) {
    case TransformInputKind::Text: {
      const auto* text = std::get_if<TextInput>(&input);
      if (!text) return failed_output(TransformError::NotText);
      return transform_apply(id, text->text);
    }
    case TransformInputKind::Nothing: return transform_apply(id, "");
    case TransformInputKind::Image: return picture_transform(id, input, readers);
    case TransformInputKind::Files: return files_transform(id, input);
  }
  return failed_output(TransformError::NotText);
}

}  // namespace qm
