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

void WrapRedirectAddress(std::span<char> field) {
  if (field.empty()) return;
  size_t length = strnlen(field.data(), field.size());
  // Without its terminator inside the field the text is not ours to change.
  if (length == field.size()) return;
  if (length == 0 || field[0] == '[' || field[length - 1] == ']') return;
  if (memchr(field.data(), ':', length) != nullptr) return;
  if (length + kWrapping >= field.size()) return;
  std::string wrapped = kPrefix + std::string(field.data(), length) + kSuffix;
  memcpy(field.data(), wrapped.c_str(), wrapped.size() + 1);
}

}  // namespace zv::pofront
