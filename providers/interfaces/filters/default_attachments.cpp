// The attachment criterion's default list.
#include "providers/interfaces/filters/default_attachments.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zv::filters {

int RuleNumber(const CriteriaRecord& record) {
  // The field need not hold its zero byte; never read past it.
  std::string text(record.RuleID, strnlen(record.RuleID, sizeof record.RuleID));
  long number = std::strtol(text.c_str(), nullptr, 10);
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

bool FillDefaultAttachmentList(CriteriaRecord& record) {
  if (record.Values[0] != '\0' || RuleNumber(record) != kAttachmentRule) return false;
  static_assert(sizeof kDefaultBlockedAttachments <= sizeof record.Values);
  std::memcpy(record.Values, kDefaultBlockedAttachments, sizeof kDefaultBlockedAttachments);
  return true;
}

}  // namespace zv::filters
