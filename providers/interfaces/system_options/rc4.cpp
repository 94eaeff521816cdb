// The RC4 key schedule and key stream.
#include "providers/interfaces/system_options/rc4.h"

#include <openssl/crypto.h>

#include <utility>

namespace zv::sysopt {

Rc4::Rc4(const uint8_t* key, size_t keyLength) {
  for (int k = 0; k < 256; ++k) state_[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + state_[k] + (keyLength ? key[k % keyLength] : 0));
    std::swap(state_[k], state_[j]);
  }
}

Rc4::~Rc4() { OPENSSL_cleanse(state_, sizeof state_); }

void Rc4::apply(uint8_t* data, size_t length) {
  for (size_t n = 0; n < length; ++n) {
    i_ = static_cast<uint8_t>(i_ + 1);
    j_ = static_cast<uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    data[n] ^= state_[static_cast<uint8_t>(state_[i_] + state_[j_])];
  }
}

}  // namespace zv::sysopt
