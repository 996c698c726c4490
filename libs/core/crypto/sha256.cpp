#include "core/crypto/sha256.h"

#include <openssl/evp.h>

#include "base/check.h"

namespace qm {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
  ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  QM_CHECK(context_->md && EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) == 1,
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
