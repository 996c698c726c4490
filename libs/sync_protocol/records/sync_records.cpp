#include "sync_protocol/records/sync_records.h"

#include <array>

#include "base/expected_macros.h"
#include "base/json/append.h"
#include "base/json/read.h"
#include "base/json/variant.h"
#include "sync_protocol/records/record_fields.h"

namespace qm::sync {

namespace {

constexpr std::array<std::string_view, 2> kPictureFormats = {"png", "jpeg"};
// In the order of ClipContent's alternatives.
constexpr std::array<std::string_view, 5> kContentKinds = {"text", "html", "image", "picture", "files"};

// Each kind's fields after "kind", which stands first in every list so that a second "kind" is
// a repeated field like any other.
enum TextField { kTextText = 1 };
enum HtmlField { kHtmlHtml = 1, kHtmlText };
enum ImageField { kImagePng = 1 };
enum PictureField { kPictureFormat = 1, kPictureDigest, kPictureBytes, kPictureWidth, kPictureHeight, kPicturePreview };
enum FilesField { kFilesTag = 1, kFilesFiles };

std::expected<ClipContent, json::Error> read_text(const RecordFields& f) {
  QM_ASSIGN_OR_RETURN(auto text, f.required(kTextText, json::read_string));
  return TextContent{std::move(text)};
}

std::expected<ClipContent, json::Error> read_html(const RecordFields& f) {
  HtmlContent html;
  QM_ASSIGN_OR_RETURN(html.html, f.required(kHtmlHtml, json::read_string));
  QM_ASSIGN_OR_RETURN(html.text, f.required(kHtmlText, json::read_string));
  return html;
}

std::expected<ClipContent, json::Error> read_image(const RecordFields& f) {
  QM_ASSIGN_OR_RETURN(auto png, f.required(kImagePng, json::read_string));
  return ImageContent{std::move(png)};
}

std::expected<ClipContent, json::Error> read_picture(const RecordFields& f) {
  PictureContent picture;
  QM_ASSIGN_OR_RETURN(picture.format, f.defaulted(kPictureFormat, read_picture_format, PictureFormat::Png));
  QM_ASSIGN_OR_RETURN(picture.digest, f.required(kPictureDigest, json::read_string));
  QM_ASSIGN_OR_RETURN(picture.bytes, f.required(kPictureBytes, json::read_u64));
  QM_ASSIGN_OR_RETURN(picture.width, f.required(kPictureWidth, json::read_u32));
  QM_ASSIGN_OR_RETURN(picture.height, f.required(kPictureHeight, json::read_u32));
  QM_ASSIGN_OR_RETURN(picture.preview, f.required(kPicturePreview, json::read_string));
  return picture;
}

std::expected<ClipContent, json::Error> read_files(const RecordFields& f) {
  FilesContent files;
  QM_ASSIGN_OR_RETURN(files.tag, f.required(kFilesTag, json::read_string));
  QM_ASSIGN_OR_RETURN(files.files,
                      f.required(kFilesFiles, [](const json::Node& n) { return json::read_list(n, read_file_meta); }));
  return files;
}

}  // namespace

std::string_view content_kind_tag(const ClipContent& content) { return kContentKinds[content.index()]; }

void write_picture_format(std::string& out, PictureFormat format) {
  json::append_string(out, std::string(kPictureFormats[static_cast<std::size_t>(format)]));
}

void write_file_meta(std::string& out, const FileMeta& file) {
  json::ObjectAppender o(out);
  o.string("name", file.name);
  if (file.bytes) o.unsigned_integer("bytes", *file.bytes);
  else o.null("bytes");
  if (file.digest) o.string("digest", *file.digest);
  o.end();
}

void write_clip_content(std::string& out, const ClipContent& content) {
  json::ObjectAppender o(out);
  o.string("kind", std::string(content_kind_tag(content)));
  if (const auto* text = std::get_if<TextContent>(&content)) {
    o.string("text", text->text);
  } else if (const auto* html = std::get_if<HtmlContent>(&content)) {
    o.string("html", html->html);
    o.string("text", html->text);
  } else if (const auto* image = std::get_if<ImageContent>(&content)) {
    o.string("png", image->png);
  } else if (const auto* picture = std::get_if<PictureContent>(&content)) {
    // "png" is the default and goes without saying.
    if (picture->format != PictureFormat::Png) write_picture_format(o.name("format"), picture->format);
    o.string("digest", picture->digest);
    o.unsigned_integer("bytes", picture->bytes);
    o.unsigned_integer("width", picture->width);
    o.unsigned_integer("height", picture->height);
    o.string("preview", picture->preview);
  } else if (const auto* files = std::get_if<FilesContent>(&content)) {
    o.string("tag", files->tag);
    json::append_array(o.name("files"), files->files, write_file_meta);
  }
  o.end();
}

void write_sync_clip(std::string& out, const SyncClip& clip) {
  json::ObjectAppender o(out);
  o.string("key", clip.key);
  o.string("origin", clip.origin);
  o.integer("copiedAt", clip.copied_at);
  write_clip_content(o.name("content"), clip.content);
  if (clip.sent_as) o.string("sentAs", *clip.sent_as);
  o.end();
}

void write_saved_state(std::string& out, const SavedState& state) {
  json::ObjectAppender o(out);
  o.string("key", state.key);
  o.boolean("pinned", state.pinned);
  o.integer("order", state.order);
  if (state.title) o.string("title", *state.title);
  o.boolean("template", state.template_);
  o.end();
}

void write_receive_filter(std::string& out, const ReceiveFilter& filter) {
  json::ObjectAppender o(out);
  o.unsigned_integer("days", filter.days);
  o.boolean("savedOnly", filter.saved_only);
  o.boolean("masked", filter.masked);
  o.end();
}

std::expected<PictureFormat, json::Error> read_picture_format(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(auto index, json::read_name_variant(node, kPictureFormats));
  return static_cast<PictureFormat>(index);
}

std::expected<FileMeta, json::Error> read_file_meta(const json::Node& node) {
  RecordFields f(node, "struct FileMeta", {"name", "bytes", "digest"});
  QM_TRY(f.shape());
  FileMeta file;
  QM_ASSIGN_OR_RETURN(file.name, f.required(0, json::read_string));
  QM_ASSIGN_OR_RETURN(file.bytes, f.optional(1, json::read_u64));
  QM_ASSIGN_OR_RETURN(file.digest, f.optional(2, json::read_string));
  return file;
}

std::expected<ClipContent, json::Error> read_clip_content(const json::Node& node) {
  QM_ASSIGN_OR_RETURN(const json::Node* kind_value, single_tag_member(node, "kind", "struct ClipContent"));
  QM_ASSIGN_OR_RETURN(auto kind, json::read_name_variant(*kind_value, kContentKinds));
  switch (kind) {
    case 0: {
      RecordFields f(node, "struct TextContent", {"kind", "text"});
      QM_TRY(f.shape());
      return read_text(f);
    }
    case 1: {
      RecordFields f(node, "struct HtmlContent", {"kind", "html", "text"});
      QM_TRY(f.shape());
      return read_html(f);
    }
    case 2: {
      RecordFields f(node, "struct ImageContent", {"kind", "png"});
      QM_TRY(f.shape());
      return read_image(f);
    }
    case 3: {
      RecordFields f(node, "struct PictureContent", {"kind", "format", "digest", "bytes", "width", "height", "preview"});
      QM_TRY(f.shape());
      return read_picture(f);
    }
    default: {
      RecordFields f(node, "struct FilesContent", {"kind", "tag", "files"});
      QM_TRY(f.shape());
      return read_files(f);
    }
  }
}

std::expected<SyncClip, json::Error> read_sync_clip(const json::Node& node) {
  RecordFields f(node, "struct SyncClip", {"key", "origin", "copiedAt", "content", "sentAs"});
  QM_TRY(f.shape());
  SyncClip clip;
  QM_ASSIGN_OR_RETURN(clip.key, f.required(0, json::read_string));
  QM_ASSIGN_OR_RETURN(clip.origin, f.required(1, json::read_string));
  QM_ASSIGN_OR_RETURN(clip.copied_at, f.required(2, json::read_i64));
  QM_ASSIGN_OR_RETURN(clip.content, f.required(3, read_clip_content));
  QM_ASSIGN_OR_RETURN(clip.sent_as, f.optional(4, json::read_string));
  return clip;
}

std::expected<SavedState, json::Error> read_saved_state(const json::Node& node) {
  RecordFields f(node, "struct SavedState", {"key", "pinned", "order", "title", "template"});
  QM_TRY(f.shape());
  SavedState state;
  QM_ASSIGN_OR_RETURN(state.key, f.required(0, json::read_string));
  QM_ASSIGN_OR_RETURN(state.pinned, f.required(1, json::read_bool));
  QM_ASSIGN_OR_RETURN(state.order, f.required(2, json::read_i64));
  QM_ASSIGN_OR_RETURN(state.title, f.optional(3, json::read_string));
  QM_ASSIGN_OR_RETURN(state.template_, f.defaulted(4, json::read_bool, false));
  return state;
}

std::expected<ReceiveFilter, json::Error> read_receive_filter(const json::Node& node) {
  RecordFields f(node, "struct ReceiveFilter", {"days", "savedOnly", "masked"});
  QM_TRY(f.shape());
  ReceiveFilter filter;
  QM_ASSIGN_OR_RETURN(filter.days, f.required(0, json::read_u32));
  QM_ASSIGN_OR_RETURN(filter.saved_only, f.required(1, json::read_bool));
  QM_ASSIGN_OR_RETURN(filter.masked, f.required(2, json::read_bool));
  return filter;
}

}  // namespace qm::sync
