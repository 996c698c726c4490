#include "core/store/assignments/source_site_cache.h"

#include "core/crypto/content_cipher.h"
#include "core/store/db/store_log.h"

namespace qm {

const std::optional<std::string>& SourceSiteCache::site(std::string_view clip_id_text, ByteView site_key,
                                                        const std::optional<Bytes>& sealed) {
  std::string key(site_key.begin(), site_key.end());
  if (auto known = sites_.find(key); known != sites_.end()) return known->second;
  std::optional<std::string> site;
  if (sealed) {
    auto plain = cipher_.decrypt_text(*sealed);
    if (plain)
      site = std::move(*plain);
    else
      store_log().warn("clip {}: cannot decrypt its {} ({}); left out", clip_id_text, "website", plain.error().text());
  }
  return sites_.emplace(std::move(key), std::move(site)).first->second;
}

}  // namespace qm
