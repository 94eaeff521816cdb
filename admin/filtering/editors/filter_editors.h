// The filter management dialog's entry to the criterion and action editors.
//
//   EditCriterion  opens the editor of the criterion's RuleID ("1" to "20";
//                  "6" through its own entry) on the filter's criteria set
//                  and scope on host, with Status -1 (and for "14" Values,
//                  CriteriaType and Description empty and Frequency -1), and
//                  returns 0 (closed without saving, or the save failed), 1
//                  (saved enabled) or 2 (saved disabled); nullopt when the
//                  criterion has no editable options ("21" to "23" and any
//                  other RuleID), for which nothing is shown.
//   EditAction     opens the editor of an action: for a new one (Mode 0) the
//                  code chosen in the action type dialog (EXTRA_ACTION_MARKASSPAM
//                  for "Mark as spam"), for a stored one (Mode 1) its
//                  TaskType and Description (ADD_HEADER with the description
//                  "Mark message as spam" opens the mark-as-spam editor). The
//                  generic editors get their type, description and label
//                  from the action type table. False when no editor serves
//                  the code (nothing is shown, nothing written).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/console/ui.h"

namespace zv::filtering::editors {

struct CriterionOpening {
  std::string host;
  std::string criteriaID;
  std::string ruleID;
  std::string postoffice;
  std::string mailbox;
};

std::optional<int32_t> EditCriterion(zv::console::Ui& ui, const CriterionOpening& criterion);

struct ActionOpening {
  std::string host;
  std::string actionID;
  std::string taskID;  // Mode 1
  int32_t mode = 0;    // 0 new, 1 existing
  std::string code;    // the chosen code (Mode 0) or the stored TaskType (Mode 1)
  std::string description;  // the stored Description (Mode 1)
  std::string postoffice;
  std::string mailbox;
};

bool EditAction(zv::console::Ui& ui, const ActionOpening& action);

}  // namespace zv::filtering::editors
