#include "core/store/clips/sealed_columns.h"

#include <algorithm>
#include <limits>

#include "base/expected_macros.h"

namespace qm {

std::int64_t stored_size(std::uint64_t size) {
  constexpr std::uint64_t kMaxStored = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::min(size, kMaxStored));
}

ContentCipher::Hash content_hash_of(const ContentCipher& cipher, ClipKind kind, ByteView content) {
  Bytes input;
  input.reserve(content.size() + 1);
  input.push_back(static_cast<std::uint8_t>(kind));
  input.insert(input.end(), content.begin(), content.end());
  return cipher.keyed_hash(input);
}

std::expected<SealedRichParts, StoreError> encrypt_rich_parts(const ContentCipher& cipher,
                                                              const std::optional<RichParts>& rich) {
  SealedRichParts out;
  if (!rich) return out;
  if (rich->rtf) {
    QM_ASSIGN_OR_RETURN(out.rtf, cipher.encrypt(*rich->rtf));
  }
  if (rich->html) {
    QM_ASSIGN_OR_RETURN(out.html, cipher.encrypt(*rich->html));
  }
  return out;
}

ContentCipher::Hash source_site_key(const ContentCipher& cipher, std::string_view site) {
  return cipher.keyed_hash(as_bytes("site:" + std::string(site)));
}

std::expected<SealedSite, StoreError> encrypt_source_site(const ContentCipher& cipher,
                                                          const std::optional<std::string>& site) {
  SealedSite out;
  if (!site) return out;
  QM_ASSIGN_OR_RETURN(out.site, cipher.encrypt_text(*site));
  out.key = source_site_key(cipher, *site);
  return out;
}

}  // namespace qm
