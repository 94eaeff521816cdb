// Searching the PEM certificate store folder by subject text.
#include "tls/certificate_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "common/settings/tables/security.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "tls/subject_name.h"

namespace zv::tls {

namespace {

// A longer file is cut here, not refused: PEM blocks that begin past the limit are not seen, and a
// block that straddles it does not parse.
constexpr long kMaxStoreFileBytes = 1 << 20;

// The cast to unsigned char matters: toupper() is undefined for a negative char, which bytes from
// 0x80 up are where char is signed.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// An empty needle is found in any text, so an empty subject matches the first certificate visited.
bool containsNoCase(std::string_view text, std::string_view needle) {
  return upper(text).find(upper(needle)) != std::string::npos;
}

// Encrypted keys are skipped: the store holds no pass phrases.
int noPassphrase(char*, int, int, void*) { return 0; }

// Owns one reference to each certificate and key in its lists. A copy would free them twice, so
// the files are held through unique_ptr and the object itself never moves.
struct PemFile {
  std::string path;
  std::vector<X509*> certificates;
  std::vector<EVP_PKEY*> keys;

  ~PemFile() {
    for (X509* c : certificates) X509_free(c);
    for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
  }
};

// Fills out with what can be parsed. A file that cannot be opened, or holds no PEM block, leaves
// both lists empty, which the searches simply pass over.
void readPemFile(const std::string& path, PemFile& out) {
  out.path = path;
  BIO* file = BIO_new_file(path.c_str(), "r");
  if (!file) return;
  BIO* memory = BIO_new(BIO_s_mem());
  char buf[4096];
  long total = 0;
  int n;
  while (memory && (n = BIO_read(file, buf, sizeof buf)) > 0 && total < kMaxStoreFileBytes) {
    BIO_write(memory, buf, n);
    total += n;
  }
  BIO_free(file);
  if (!memory) return;
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory, &data);
  const std::string text(data ? data : "", size > 0 ? static_cast<size_t>(size) : 0);
  BIO_free(memory);
  {
    // The BIO reads straight from text without copying it, so text has to outlive it. The text is
    // parsed twice because the certificate reader skips blocks of other types and would use up the
    // keys on its way; this way certificates and keys may stand in any order.
    BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    while (X509* cert = PEM_read_bio_X509(in, nullptr, noPassphrase, nullptr)) out.certificates.push_back(cert);
    BIO_free(in);
  }
  {
    BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    while (EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, noPassphrase, nullptr)) out.keys.push_back(key);
    BIO_free(in);
  }
  // Both loops end by failing to find another block, which leaves an error in OpenSSL's per-thread
  // queue. Left there, it could be taken for the failure of a later TLS call on this thread.
  ERR_clear_error();
}

}  // namespace

StoreCertificate::~StoreCertificate() {
  if (Certificate) X509_free(Certificate);
  if (Key) EVP_PKEY_free(Key);
  if (Chain) sk_X509_pop_free(Chain, X509_free);
}

std::string CertificateStoreDirectory() {
  const std::string folder = zv::settings::readText(zv::settings::security::CertificateStoreDirectory);
  if (!folder.empty()) return zv::path::toNative(folder);
  return zv::path::join(zv::home::homeDirectory(), "certs");
}

// The whole formatted name is tried first, then each value by itself in UTF-8. The second pass
// finds texts that quoting or the code page changed: the value A "B" is formatted as "A ""B""",
// which does not contain A "B", but the bare value does.
bool SubjectMatches(X509* certificate, std::string_view subject) {
  X509_NAME* name = X509_get_subject_name(certificate);
  if (!name) return false;
  if (containsNoCase(FormatSubjectName(name), subject)) return true;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, i));
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    // A value that cannot be converted is passed over, and the remaining entries still get their
    // chance to match.
    if (n < 0) continue;
    const bool match = containsNoCase(std::string_view(reinterpret_cast<char*>(utf8), static_cast<size_t>(n)), subject);
    OPENSSL_free(utf8);
    if (match) return true;
  }
  return false;
}

namespace {

// Every regular file of the folder in the store's order; false when the
// folder cannot be read.
bool readStoreFolder(const std::string& storeDirectory, std::vector<std::unique_ptr<PemFile>>& files) {
  const std::string folder = zv::path::resolve(storeDirectory);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name[0] == '.') continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // The order decides which certificate wins when several match, so it must not depend on
  // readdir(). Comparing in upper case puts a.pem before B.pem, where plain byte order would put
  // it after.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return upper(a) < upper(b); });

  for (const std::string& name : names) {
    const std::string path = zv::path::join(folder, name);
    struct stat st;
    // stat() follows symbolic links, so a link to a regular file counts as a store file; folders,
    // sockets and dangling links are skipped.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto file = std::make_unique<PemFile>();
    readPemFile(path, *file);
    files.push_back(std::move(file));
  }
  return true;
}

}  // namespace

// Appends to subjects without clearing it. On false nothing has been added.
bool ListStoreSubjects(const std::string& storeDirectory, std::vector<std::string>& subjects) {
  std::vector<std::unique_ptr<PemFile>> files;
  if (!readStoreFolder(storeDirectory, files)) return false;
  for (auto& file : files)
    for (X509* cert : file->certificates) subjects.push_back(FormatSubjectName(X509_get_subject_name(cert)));
  return true;
}

// out has to come in empty: its pointers are overwritten without being released. They are set only
// on Found, and out then owns a reference to each object.
CertificateSearch FindStoreCertificate(std::string_view subject, const std::string& storeDirectory,
                                       StoreCertificate& out) {
  std::vector<std::unique_ptr<PemFile>> files;
  if (!readStoreFolder(storeDirectory, files)) return CertificateSearch::StoreMissing;

  // The first matching certificate that has its key: a CA certificate of the
  // same name may sit in the store without one.
  bool matchedWithoutKey = false;
  for (auto& file : files) {
    for (size_t i = 0; i < file->certificates.size(); ++i) {
      X509* cert = file->certificates[i];
      if (!SubjectMatches(cert, subject)) continue;
      // A key in the certificate's own file first, then anywhere in the store.
      EVP_PKEY* key = nullptr;
      for (EVP_PKEY* k : file->keys) {
        if (X509_check_private_key(cert, k) == 1) {
          key = k;
          break;
        }
      }
      // The index loop stops as soon as a key is set, so it does nothing when the certificate's
      // own file had the key. Otherwise the files are tried in store order.
      for (size_t f = 0; !key && f < files.size(); ++f) {
        for (EVP_PKEY* k : files[f]->keys) {
          if (X509_check_private_key(cert, k) == 1) {
            key = k;
            break;
          }
        }
      }
      // Each key that does not fit may have queued an error, which has nothing to do with the
      // outcome of the search.
      ERR_clear_error();
      if (!key) {
        matchedWithoutKey = true;
        continue;
      }
      // The PemFile objects drop their references when this function returns, so what goes into
      // out needs references of its own.
      X509_up_ref(cert);
      EVP_PKEY_up_ref(key);
      out.Certificate = cert;
      out.Key = key;
      out.File = file->path;
      // In a file with the server certificate, an intermediate and a root, a match at index 0
      // gives a chain of two. A match on the last certificate leaves Chain null.
      if (i + 1 < file->certificates.size()) {
        out.Chain = sk_X509_new_null();
        for (size_t c = i + 1; c < file->certificates.size(); ++c) {
          X509_up_ref(file->certificates[c]);
          sk_X509_push(out.Chain, file->certificates[c]);
        }
      }
      return CertificateSearch::Found;
    }
  }
  // KeyMissing means that at least one subject matched but no match had a key in the store; a
  // single match with a key would have returned above.
  return matchedWithoutKey ? CertificateSearch::KeyMissing : CertificateSearch::NotFound;
}

}  // namespace zv::tls
