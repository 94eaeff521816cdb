// Sealed secrets of the stand-ins.
#include "platform/system/secret_box.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/system/system_store.h"
#include "platform/trusted_files.h"

namespace zv::system {

namespace {

// Turns secrets into base64 text and back with OpenSSL's AES-256-GCM. Both directions start at
// installationKey, which loads or makes the key file and remembers the key in statics behind a
// mutex. sealSecret packs nonce, cipher text and tag in that order and openSecret cuts them apart
// by the same fixed sizes, so these sizes and the order are the storage format: changing one makes
// texts already stored unreadable. Failure shows only as an empty string or nullopt, without a
// reason.
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

// An empty result means failure and is not remembered, so the next call tries again.
std::string installationKey() {
  static std::mutex mutex;
  // The key of the installation last asked for.
  static std::string lastPath, lastKey;
  std::lock_guard<std::mutex> lock(mutex);
  std::string path = zv::path::join(systemDirectory(), "secret.key");
  // A hit skips the folder and file checks below. The path is compared because the home folder
  // decides it: another home means another key.
  if (path == lastPath && !lastKey.empty()) return lastKey;
  // Root seals only with a key nobody else could have put there or read:
  // its folder passes the rule of what root loads, and the key is its
  // owner's alone.
  if (zv::trusted::checksCode() && !zv::trusted::open(systemDirectory(), zv::trusted::Kind::Folder)) return {};
  std::string key;
  if (zv::trusted::checksCode() && zv::path::exists(path)) {
    zv::trusted::Opened checked = zv::trusted::open(path);
    struct stat info {};
    // The mode is read from the descriptor just checked, not from the path. 0600 & 077 is 0 and
    // passes; 0640 & 077 is 040 and is refused.
    if (!checked || ::fstat(checked.fd.get(), &info) != 0 || (info.st_mode & 077) != 0) return {};
  }
  if (zv::path::readFile(path, key) && key.size() == kKeySize) {
    lastPath = path;
    lastKey = key;
    return key;
  }
  std::string made(kKeySize, '\0');
  zv::randomBytes(reinterpret_cast<uint8_t*>(made.data()), made.size());
  // Another process may make it first: its key is the one.
  zv::path::writeFileNew(path, made);
  // Reads back what the file holds instead of returning made, so that two processes starting
  // together end up with the same key.
  if (!zv::path::readFile(path, key) || key.size() != kKeySize) return {};
  lastPath = path;
  lastKey = key;
  return key;
}

std::string encode(const std::string& bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 28 bytes in need 41, and the
  // resize keeps 40.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.empty() || text.size() % 4) return std::nullopt;
  std::string out(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  size_t size = static_cast<size_t>(n);
  // EVP_DecodeBlock counts padding as zero bytes. 40 characters ending in "==" give n = 30; the
  // two steps down leave the real 28.
  if (text.back() == '=') --size;
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

}  // namespace

std::string sealSecret(std::string_view secret) {
  std::string key = installationKey();
  if (key.empty()) return {};
  // A fresh nonce for each call, since GCM loses its protection when one repeats under the same
  // key. The same secret therefore seals to a different text each time, so sealed texts cannot be
  // compared.
  std::string nonce(kNonceSize, '\0');
  zv::randomBytes(reinterpret_cast<uint8_t*>(nonce.data()), nonce.size());
  std::string cipher(secret.size(), '\0'), tag(kTagSize, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                      reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &n,
                              reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) == 1 &&
            EVP_EncryptFinal_ex(ctx, nullptr, &n) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok ? encode(nonce + cipher + tag) : std::string();
}

std::optional<std::string> openSecret(std::string_view sealed) {
  std::optional<std::string> bytes = decode(sealed);
  std::string key = installationKey();
  // 12 + 16 = 28 bytes is the least a sealed text can hold; exactly 28 leaves an empty cipher
  // text.
  if (!bytes || key.empty() || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
  std::string nonce = bytes->substr(0, kNonceSize);
  std::string tag = bytes->substr(bytes->size() - kTagSize);
  std::string cipher = bytes->substr(kNonceSize, bytes->size() - kNonceSize - kTagSize);
  std::string plain(cipher.size(), '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  // The tag must be set before the final call, which is where it is compared. Until then plain
  // already holds unverified bytes, so it may be returned only when ok is true.
  bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                      reinterpret_cast<const unsigned char*>(nonce.data())) == 1 &&
            EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n,
                              reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx, nullptr, &n) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace zv::system
