#include "base/random.h"

#include <openssl/rand.h>

#include "base/check.h"

namespace qm {

void fill_random(std::span<std::uint8_t> out) {
  if (out.empty()) return;
  QM_CHECK(RAND_bytes(out.data(), static_cast<int>(out.size())) == 1, "secure random source failed");
}

}  // namespace qm
