#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/error.h"
#include "base/json/node.h"

// The records that sync messages carry between paired devices, each with its writer (which
// appends the record's compact JSON object to the message text) and its strict reader.
namespace qm::sync {

enum class PictureFormat { Png, Jpeg };

// One file of a files clip.
struct FileMeta {
  std::string name;
  std::optional<std::uint64_t> bytes;
  std::optional<std::string> digest;
  bool operator==(const FileMeta&) const = default;
};

// The kinds of a clip's content as it travels; the store keeps its own content record.
struct TextContent {
  std::string text;
  bool operator==(const TextContent&) const = default;
};
struct HtmlContent {
  std::string html;
  std::string text;
  bool operator==(const HtmlContent&) const = default;
};
// A picture carried inside the message itself (`png` as base64).
struct ImageContent {
  std::string png;
  bool operator==(const ImageContent&) const = default;
};
// A picture whose bytes travel on request, as file index 0 of its clip.
struct PictureContent {
  PictureFormat format = PictureFormat::Png;
  std::string digest;
  std::uint64_t bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string preview;
  bool operator==(const PictureContent&) const = default;
};
// Files whose bytes travel on request, one file per index.
struct FilesContent {
  std::string tag;
  std::vector<FileMeta> files;
  bool operator==(const FilesContent&) const = default;
};

using ClipContent = std::variant<TextContent, HtmlContent, ImageContent, PictureContent, FilesContent>;

// "text", "html", "image", "picture" or "files".
std::string_view content_kind_tag(const ClipContent& content);

// One clip as offered or sent to a device. `key` is meant to be the content digest of `content`;
// the reader does not check it (the session transport does).
struct SyncClip {
  std::string key;
  std::string origin;
  std::int64_t copied_at = 0;
  ClipContent content;
  std::optional<std::string> sent_as;
  bool operator==(const SyncClip&) const = default;
};

// How a saved clip stands on the device that offers it.
struct SavedState {
  std::string key;
  bool pinned = false;
  std::int64_t order = 0;
  std::optional<std::string> title;
  bool template_ = false;  // the clip's text holds placeholders
  bool operator==(const SavedState&) const = default;
};

// Which clips a device is offered.
struct ReceiveFilter {
  std::uint32_t days = 0;
  bool saved_only = false;
  bool masked = false;
  bool operator==(const ReceiveFilter&) const = default;
};

void write_picture_format(std::string& out, PictureFormat format);
void write_file_meta(std::string& out, const FileMeta& file);
void write_clip_content(std::string& out, const ClipContent& content);
void write_sync_clip(std::string& out, const SyncClip& clip);
void write_saved_state(std::string& out, const SavedState& state);
void write_receive_filter(std::string& out, const ReceiveFilter& filter);

std::expected<PictureFormat, json::Error> read_picture_format(const json::Node& node);
std::expected<FileMeta, json::Error> read_file_meta(const json::Node& node);
std::expected<ClipContent, json::Error> read_clip_content(const json::Node& node);
std::expected<SyncClip, json::Error> read_sync_clip(const json::Node& node);
std::expected<SavedState, json::Error> read_saved_state(const json::Node& node);
std::expected<ReceiveFilter, json::Error> read_receive_filter(const json::Node& node);

}  // namespace qm::sync
