// The system options library's string encryption.
#include "tools/common/crypto.h"

#include <sys/random.h>

#include <mutex>

#include "platform/loader.h"
#include "platform/registry.h"
#include "tools/common/tool_registry.h"

namespace zv::tools {

namespace {

// The library's buffers: results of at most 1024 characters.
constexpr size_t kBufferSize = 2048;

using CryptoCall = int (*)(char* passPhrase, char* input, char* output);

// Encrypts and decrypts a string through two functions bound by name from a library, under one
// stored pass phrase. Encrypt and Decrypt both go through run, which fetches the phrase, makes the
// call and overwrites its working copies. A pointer left null makes run return 0.
struct CryptoCalls {
  CryptoCall encrypt = nullptr;
  CryptoCall decrypt = nullptr;
};

const CryptoCalls& calls() {
  static CryptoCalls bound;
  static std::once_flag once;
  // A failed load also counts as the one run, so it is not tried again in this process.
  std::call_once(once, [] {
    zv::loader::LibraryHandle library = zv::loader::load("ZVAISO.DLL");
    if (!library) return;
    bound.encrypt = reinterpret_cast<CryptoCall>(zv::loader::symbol(library, "EncryptString"));
    bound.decrypt = reinterpret_cast<CryptoCall>(zv::loader::symbol(library, "DecryptString"));
  });
  return bound;
}

void wipe(std::string& text) {
  // Volatile keeps the compiler from dropping writes to memory that is not read again.
  volatile char* p = text.data();
  for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
  text.clear();
}

std::string randomPassPhrase() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Without the terminating null this is 62. 256 % 62 is 8, so bytes 248 to 255 are skipped below
  // and each character keeps four byte values.
  constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  std::string phrase;
  while (phrase.size() < kCryptoPassPhraseLength) {
    unsigned char bytes[32];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    // Bytes past the largest multiple of the alphabet's size would favour
    // its first letters.
    for (unsigned char b : bytes)
      if (b < 256 - 256 % kAlphabetSize && phrase.size() < kCryptoPassPhraseLength) phrase.push_back(kAlphabet[b % kAlphabetSize]);
  }
  return phrase;
}

int run(CryptoCall call, const std::string& source, std::string& target, bool create) {
  target.clear();
  if (call == nullptr) return 0;
  std::string phrase = cryptoPassPhrase(create);
  if (phrase.empty()) return 0;
  // The call takes writable pointers, so it gets a copy and the caller's source stays as it was.
  std::string input = source;
  std::string output(kBufferSize, '\0');
  int result = call(phrase.data(), input.data(), output.data());
  if (result == 1) target.assign(output.c_str());
  wipe(phrase);
  wipe(input);
  wipe(output);
  return result;
}

}  // namespace

std::string cryptoPassPhrase(bool create) {
  static std::mutex mutex;
  // Held from the read to the write, so two threads cannot each make a phrase and one replace the
  // other's.
  std::lock_guard lock(mutex);
  std::string phrase = readLocalString(zv::settings::installer_tool::CryptoPassPhrase);
  if (!phrase.empty() || !create) return phrase;
  phrase = randomPassPhrase();
  // A phrase that was not stored is not handed out, as text encrypted with it could not be
  // decrypted later.
  if (phrase.empty() || !zv::settings::writeText(zv::settings::installer_tool::CryptoPassPhrase, phrase))
    return {};
  return phrase;
}

Crypto::~Crypto() {
  wipe(SourceString);
  wipe(TargetString);
}

int Crypto::Encrypt() { return run(calls().encrypt, SourceString, TargetString, true); }

int Crypto::Decrypt() { return run(calls().decrypt, SourceString, TargetString, false); }

}  // namespace zv::tools
