#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include "base/check.h"

namespace qm {
namespace {

// Named by its legacy handle, the digest is looked up again (under a lock) at every start; a
// synced clip's key is checked at every message.
const EVP_MD* sha256_md() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
  return md;
}

}  // namespace

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  QM_CHECK(context_->md && sha256_md() && EVP_DigestInit_ex2(context_->md, sha256_md(), nullptr) == 1,
           "SHA-256 could not be started");
}

Sha256::~Sha256() = default;

Sha256& Sha256::update(ByteView bytes) {
  if (bytes.empty()) return *this;
  QM_CHECK(EVP_DigestUpdate(context_->md, bytes.data(), bytes.size()) == 1,
           "SHA-256 could not take its input");
  return *this;
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest{};
  unsigned int length = 0;
  QM_CHECK(EVP_DigestFinal_ex(context_->md, digest.data(), &length) == 1 && length == digest.size(),
           "SHA-256 could not finish");
  return digest;
}

Sha256Digest sha256(ByteView bytes) { return Sha256().update(bytes).finish(); }

}  // namespace qm
