// RC4, the stream cipher of EncryptString and DecryptString: the same call
// encrypts and decrypts. Written here because OpenSSL 3 keeps RC4 only in its
// legacy provider.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::sysopt {

class Rc4 {
 public:
  Rc4(const uint8_t* key, size_t keyLength);
  ~Rc4();  // wipes the state
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;

  // XORs the next bytes of the key stream into data.
  void apply(uint8_t* data, size_t length);

 private:
  uint8_t state_[256];
  uint8_t i_ = 0;
  uint8_t j_ = 0;
};

}  // namespace zv::sysopt
