// Listing the machine certificate store.
#include "security/certificate_list.h"

#include <cstring>

#include "tls/certificate_store.h"

using namespace zv::tls;

namespace {

constexpr char kOpen[] = "<CERTIFICATES>";
constexpr char kClose[] = "</CERTIFICATES>";
constexpr size_t kLongestSubject = 999;

std::string element(size_t number, std::string subject) {
  if (subject.size() > kLongestSubject) subject.resize(kLongestSubject);
  std::string text = "<CERTIFICATE ID=\"" + std::to_string(number) + "\">";
  const size_t cn = subject.find("CN=");
  if (cn != std::string::npos) text += "<FRIENDLY-NAME>" + subject.substr(cn + 3) + "</FRIENDLY-NAME>";
  return text + "<DETAILS>" + subject + "</DETAILS></CERTIFICATE>";
}

}  // namespace

std::string CertificateListText(const std::vector<std::string>& subjects, size_t limit) {
  std::string text = kOpen;
  const size_t closing = std::strlen(kClose) + 1;
  for (size_t i = 0; i < subjects.size(); ++i) {
    const std::string next = element(i + 1, subjects[i]);
    if (text.size() + next.size() + closing > limit) break;
    text += next;
  }
  return text + kClose;
}

void ListCertificates(char* text, size_t size) {
  if (!text || size == 0) return;
  std::vector<std::string> subjects;
  ListStoreSubjects(CertificateStoreDirectory(), subjects);
  const std::string list = CertificateListText(subjects, size);
  // Even the two tags may not fit a tiny buffer: never write past it.
  const size_t length = list.size() < size ? list.size() : size - 1;
  std::memcpy(text, list.data(), length);
  text[length] = '\0';
}
