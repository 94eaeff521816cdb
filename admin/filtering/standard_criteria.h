// The 23 standard criteria every new filter gets, in RuleID order. The
// filter engine takes the n-th record of a filter's criteria table as the
// criterion of RuleID n, so this order is part of the stored format. The
// name is the criterion's script token without "[ZV_" and "]".
#pragma once

#include <array>
#include <cstdint>

namespace zv::filtering {

struct StandardCriterion {
  int32_t ruleID;
  const char* description;
  const char* name;
};

inline constexpr int32_t kStandardCriteriaCount = 23;
extern const std::array<StandardCriterion, kStandardCriteriaCount> kStandardCriteria;

}  // namespace zv::filtering
