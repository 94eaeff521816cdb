/*
 * Builds an RSA key and an X.509 certificate signed with that same key, and keeps both in one PEM
 * file. A file already there ends the work at once, whatever it holds, so a certificate installed
 * by hand is kept. Otherwise the fields are filled in first and signed last, and the finished file
 * takes its place by a rename.
 */
#include "tools/setup/self_signed.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/paths.h"

namespace zv::setup {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
  void operator()(FILE* f) const { fclose(f); }
};

// The certificate is both issuer and subject in the context. X509_add_ext stores a copy, so ext is
// freed here either way.
bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

bool ensureSelfSignedCertificate(const std::string& certsDirectory, const std::string& fileBase,
                                 const std::string& commonName, bool& created, std::string& error) {
  created = false;
  const std::string file = path::join(certsDirectory, fileBase + ".pem");
  if (path::exists(file)) return true;

  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_RSA_gen(2048));
  std::unique_ptr<X509, CertFree> cert(X509_new());
  if (!key || !cert) {
    error = "cannot generate a key";
    return false;
  }
  // The version field counts from zero: 2 means v3, which extensions require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(time(nullptr)));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Zelvane"), -1, -1, 0);
  // The name is copied, so its entries must be complete by now.
  X509_set_issuer_name(cert.get(), name);
  const std::string san = "DNS:" + commonName + ",DNS:localhost,IP:127.0.0.1";
  if (!addExtension(cert.get(), NID_subject_alt_name, san.c_str()) ||
      !X509_sign(cert.get(), key.get(), EVP_sha256())) {
    error = "cannot sign the certificate";
    return false;
  }

  // Written beside the target and renamed, so no half-written key is ever seen.
  const std::string temp = file + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) {
    error = "cannot write " + temp;
    return false;
  }
  std::unique_ptr<FILE, FileClose> out(fdopen(fd, "w"));
  // Only a successful fdopen takes over fd; on failure it is still ours to close.
  if (!out) {
    ::close(fd);
    error = "cannot write " + temp;
    return false;
  }
  // No cipher is given, so the key is stored unencrypted and loads without a passphrase. The data
  // is synced before the rename, so that a crash cannot leave the final name on missing contents.
  bool ok = PEM_write_X509(out.get(), cert.get()) == 1 &&
            PEM_write_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
            fflush(out.get()) == 0 && fsync(fileno(out.get())) == 0;
  out.reset();
  if (!ok || !path::moveReplace(temp, file)) {
    ::unlink(temp.c_str());
    error = "cannot write " + file;
    return false;
  }
  created = true;
  return true;
}

}  // namespace zv::setup
