// Wrapping of bare redirection addresses.
#include "providers/interfaces/postoffice/redirect_address.h"

#include <cstring>
#include <string>

namespace zv::pofront {
namespace {

constexpr char kPrefix[] = "[SMTP:";
constexpr char kSuffix[] = "]";
constexpr size_t kWrapping = sizeof kPrefix - 1 + sizeof kSuffix - 1;

}  // namespace

void WrapRedirectAddress(char* field) {
  if (field == nullptr) return;
  size_t length = strnlen(field, kRedirectAddressField);
  if (length == 0 || field[0] == '[' || field[length - 1] == ']') return;
  if (memchr(field, ':', length) != nullptr) return;
  if (length + kWrapping >= kRedirectAddressField) return;
  std::string wrapped = kPrefix + std::string(field, length) + kSuffix;
  memcpy(field, wrapped.c_str(), wrapped.size() + 1);
}

}  // namespace zv::pofront
