// The machine certificate store "MY": a folder of PEM files holding server
// certificates and their private keys (the folder is the setting
// "Certificate Store Directory" of SOFTWARE\Zelvane\Zelvane\Security, by
// default <ZELVANE_HOME>/certs). A certificate is found by subject text: the
// first one, in file-name order, whose subject contains the text without
// regard to case. Its key is a private key of the same folder that belongs
// to it; the certificates after it in its file are its chain.
#pragma once

#include <string>
#include <string_view>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;
struct stack_st_X509;

namespace zv::tls {

enum class CertificateSearch { Found, StoreMissing, NotFound, KeyMissing };

struct StoreCertificate {
  X509* Certificate = nullptr;
  EVP_PKEY* Key = nullptr;
  stack_st_X509* Chain = nullptr;  // may be null
  std::string File;                // where the certificate was found

  StoreCertificate() = default;
  ~StoreCertificate();
  StoreCertificate(const StoreCertificate&) = delete;
  StoreCertificate& operator=(const StoreCertificate&) = delete;
};

std::string CertificateStoreDirectory();

// Searches the store folder for the subject text.
CertificateSearch FindStoreCertificate(std::string_view subject, const std::string& storeDirectory,
                                       StoreCertificate& out);

// The subjects of every certificate of the store (FormatSubjectName), in the
// order the search visits them; false when the folder cannot be read.
bool ListStoreSubjects(const std::string& storeDirectory, std::vector<std::string>& subjects);

// True when the certificate's subject contains the text (any case), either in
// its X.500 form ("CN=mail.example.com, O=Example") or in one entry.
bool SubjectMatches(X509* certificate, std::string_view subject);

}  // namespace zv::tls
