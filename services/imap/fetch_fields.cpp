// Building and comparing the FETCH field selection mask.
#include "services/imap/fetch_fields.h"

#include <cstring>
#include <string>

#include "platform/paths.h"

namespace zv::imap {

namespace {

constexpr size_t kWordLimit = 63;  // a longer word matches nothing

void setAllFields(FetchFieldMask* mask) {
  mask->Flags = mask->UID = mask->From = mask->FromCopy = mask->To = mask->Subject = 1;
  mask->Received = mask->Size = mask->Attachments = mask->ID = mask->ModifiedDate = mask->Valid = 1;
}

// Applies one word; false when the mask is complete and later words need
// not be looked at.
bool applyWord(const std::string& word, FetchFieldMask* mask) {
  auto has = [&word](const char* name) { return word.find(name) != std::string::npos; };
  if (has("HEADER") || has("ENVELOPE")) {
    setAllFields(mask);
    return false;
  }
  if (has("SIZE")) mask->Size = 1;
  if (has("UID")) mask->UID = 1;
  if (has("FLAGS")) mask->Flags = 1;
  if (has("INTERNALDATE")) mask->Received = mask->ModifiedDate = 1;
  if (has("BODYSTRUCTURE") || has("ALL") || has("FAST")) {
    setAllFields(mask);
    return false;
  }
  if (has("RFC822.SIZE")) return true;  // not the whole message
  if (has("RFC822") || has("FULL")) {
    setAllFields(mask);
    return false;
  }
  return true;
}

}  // namespace

int ClearFetchFieldMask(FetchFieldMask* mask) {
  std::memset(mask, 0, sizeof *mask);
  return 1;
}

int BuildFetchFieldMask(std::string_view itemText, FetchFieldMask* mask) {
  ClearFetchFieldMask(mask);
  mask->Flags = mask->UID = mask->ID = mask->Valid = 1;
  size_t start = 0;
  while (start <= itemText.size()) {
    const size_t space = itemText.find(' ', start);
    const std::string_view word = itemText.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
    if (word.size() < kWordLimit && !word.empty() && !applyWord(zv::path::upperCase(word), mask)) break;
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return 1;
}

int CompareFetchFieldMask(const FetchFieldMask* a, const FetchFieldMask* b) {
  return std::memcmp(a, b, sizeof *a) == 0 ? 0 : 1;
}

}  // namespace zv::imap
