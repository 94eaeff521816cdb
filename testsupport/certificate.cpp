// The self-signed certificate of the TLS tests.
#include "testsupport/certificate.h"

#include <cstdio>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace testsupport {

bool MakeSelfSignedCertificate(const std::string& certificateFile, const std::string& keyFile,
                               const std::string& subject) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(subject.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  bool written = false;
  if (FILE* f = std::fopen(certificateFile.c_str(), "w")) {
    written = PEM_write_X509(f, cert) == 1;
    std::fclose(f);
  }
  if (FILE* f = std::fopen(keyFile.c_str(), "w")) {
    written = PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 && written;
    std::fclose(f);
  } else {
    written = false;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return written;
}

}  // namespace testsupport
