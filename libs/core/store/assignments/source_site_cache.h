#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/bytes.h"

namespace qm {

class ContentCipher;

// The decrypted source sites of one listing, each `source_site_key` decrypted once per call.
class SourceSiteCache {
 public:
  explicit SourceSiteCache(const ContentCipher& cipher) : cipher_(cipher) {}

  // The site under the key; the first row of a key decrypts it, and a failure is logged with
  // that row's clip id and gives none for every row of the key.
  const std::optional<std::string>& site(std::string_view clip_id_text, ByteView site_key,
                                         const std::optional<Bytes>& sealed);

 private:
  const ContentCipher& cipher_;
  std::unordered_map<std::string, std::optional<std::string>> sites_;
};

}  // namespace qm
