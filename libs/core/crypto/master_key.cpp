#include "core/crypto/master_key.h"

#include <openssl/crypto.h>

#include "base/random.h"

namespace qm {

MasterKey::~MasterKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

MasterKey MasterKey::random() {
  MasterKey key;
  fill_random(key.bytes);
  return key;
}

}  // namespace qm
