// The certificate list of the machine store: stores made with the openssl
// command (several attributes, a multi-valued name, no common name, markup
// characters), an empty and a missing store, a list cut to its buffer, and
// the TLS layer's search finding a certificate by the subject the list gave.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/libraries.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tls/certificate_store.h"

using namespace zv::tls;

namespace {

namespace fs = std::filesystem;

testsupport::TempHome& home() {
  static testsupport::TempHome h("security-certificates");
  return h;
}

using ListFunction = int32_t (*)(const char*, char*, int32_t*);

ListFunction listCertificates() {
  static void* module = testsupport::OpenLibraryOrDie(ZV_APP_DIR "/ZVSSL.so");
  return reinterpret_cast<ListFunction>(testsupport::ExportOrDie(module, "SSL_ListCertificates"));
}

void useStore(const std::string& folder) {
  home();
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Security",
                                 "Certificate Store Directory", folder));
}

std::string list(int32_t size = 8192) {
  std::vector<char> text(static_cast<size_t>(size) + 16, '#');
  int32_t given = size;
  EXPECT_EQ(listCertificates()("", text.data(), &given), 1);
  EXPECT_EQ(text[static_cast<size_t>(size)], '#');  // nothing beyond the buffer
  return text.data();
}

// A certificate and its key, made by the openssl command, in the folder.
void makeCertificate(const std::string& folder, const std::string& name, const std::string& subject,
                     bool multiValued = false) {
  std::vector<std::string> argv = {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", subject,
                                   "-keyout", folder + "/" + name + ".key", "-out", folder + "/" + name + ".pem"};
  if (multiValued) argv.push_back("-multivalue-rdn");
  const auto result = testsupport::RunProgram(argv, home().path("openssl.out"), 60000);
  ASSERT_EQ(result.exitCode, 0) << result.output;
}

TEST(CertificateListTest, AnEmptyOrMissingStoreListsNothing) {
  const std::string empty = home().path("empty-store");
  fs::create_directories(empty);
  for (const std::string& folder : {empty, home().path("no-such-store")}) {
    useStore(folder);
    EXPECT_EQ(list(), "<CERTIFICATES></CERTIFICATES>") << folder;
  }
}

class FilledStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = home().path("store");
    fs::create_directories(folder_);
    makeCertificate(folder_, "a-mail", "/CN=mail.example.test/O=Example Org/OU=Mail/L=Berlin/C=DE");
    makeCertificate(folder_, "b-multi", "/O=Org/CN=Both+OU=Ours", true);
    makeCertificate(folder_, "c-nocn", "/O=No Name Org/C=DE/emailAddress=admin@example.test");
    makeCertificate(folder_, "d-markup", "/CN=a<b&c.example/DC=example/UID=u1");
  }
  static std::string folder_;
};

std::string FilledStoreTest::folder_;

const char* const kSubjects[] = {
    "CN=mail.example.test, O=Example Org, OU=Mail, L=Berlin, C=DE",
    "O=Org, CN=Both, OU=Ours",
    "O=No Name Org, C=DE, E=admin@example.test",
    "CN=\"a<b&c.example\", DC=example, OID.0.9.2342.19200300.100.1.1=u1",
};

const char* const kFiles[] = {"a-mail.pem", "b-multi.pem", "c-nocn.pem", "d-markup.pem"};

TEST_F(FilledStoreTest, EachCertificateIsListedInStoreOrder) {
  useStore(folder_);
  EXPECT_EQ(list(),
            "<CERTIFICATES>"
            "<CERTIFICATE ID=\"1\"><FRIENDLY-NAME>mail.example.test, O=Example Org, OU=Mail, L=Berlin, C=DE"
            "</FRIENDLY-NAME><DETAILS>CN=mail.example.test, O=Example Org, OU=Mail, L=Berlin, C=DE</DETAILS>"
            "</CERTIFICATE>"
            "<CERTIFICATE ID=\"2\"><FRIENDLY-NAME>Both, OU=Ours</FRIENDLY-NAME>"
            "<DETAILS>O=Org, CN=Both, OU=Ours</DETAILS></CERTIFICATE>"
            "<CERTIFICATE ID=\"3\"><DETAILS>O=No Name Org, C=DE, E=admin@example.test</DETAILS></CERTIFICATE>"
            "<CERTIFICATE ID=\"4\"><FRIENDLY-NAME>\"a<b&c.example\", DC=example, OID.0.9.2342.19200300.100.1.1=u1"
            "</FRIENDLY-NAME><DETAILS>CN=\"a<b&c.example\", DC=example, OID.0.9.2342.19200300.100.1.1=u1"
            "</DETAILS></CERTIFICATE>"
            "</CERTIFICATES>");
}

// The list ends before the first certificate that does not fit and is
// still closed.
TEST_F(FilledStoreTest, AListCutToItsBufferIsStillClosed) {
  useStore(folder_);
  const std::string whole = list();
  const size_t second = whole.find("<CERTIFICATE ID=\"2\">");
  const std::string firstOnly = whole.substr(0, second) + "</CERTIFICATES>";
  const struct {
    int32_t size;
    std::string text;
  } cases[] = {
      {static_cast<int32_t>(whole.size() + 1), whole},
      {static_cast<int32_t>(whole.size()), whole.substr(0, whole.find("<CERTIFICATE ID=\"4\">")) + "</CERTIFICATES>"},
      {static_cast<int32_t>(firstOnly.size() + 1), firstOnly},
      {static_cast<int32_t>(firstOnly.size()), "<CERTIFICATES></CERTIFICATES>"},
      {10, "<CERTIFIC"},
  };
  for (const auto& c : cases) EXPECT_EQ(list(c.size), c.text) << c.size;
}

// What the console stores from the list finds the same certificate again.
TEST_F(FilledStoreTest, TheTlsSearchFindsEachListedSubject) {
  std::vector<std::string> subjects;
  ASSERT_TRUE(ListStoreSubjects(folder_, subjects));
  ASSERT_EQ(subjects.size(), std::size(kSubjects));
  for (size_t i = 0; i < subjects.size(); ++i) {
    EXPECT_EQ(subjects[i], kSubjects[i]);
    StoreCertificate found;
    ASSERT_EQ(FindStoreCertificate(subjects[i], folder_, found), CertificateSearch::Found) << subjects[i];
    EXPECT_EQ(fs::path(found.File).filename().string(), kFiles[i]);
  }
}

}  // namespace
