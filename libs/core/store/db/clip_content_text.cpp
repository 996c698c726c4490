#include "core/store/db/clip_content_text.h"

#include "base/json/write.h"
#include "core/crypto/sha256.h"

namespace qm {

std::string hash_clip_content(std::string_view format, ByteView bytes, std::uint32_t width, std::uint32_t height) {
  const Sha256Digest digest = sha256(bytes);
  json::Json info = json::Json::object();
  info["width"] = width;
  info["height"] = height;
  info["format"] = std::string(format);
  info["hash"] = hex_lower(ByteView(digest.data(), digest.size()));
  return json::write_compact(info);
}

std::string file_list_json(std::span<const std::string> paths) {
  json::Json list = json::Json::array();
  for (const std::string& path : paths) list.push_back(path);
  return json::write_compact(list);
}

}  // namespace qm
