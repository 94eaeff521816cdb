// What the filtering tests share: filters and criteria written and read
// through the filter automation objects of this machine, the reload flag,
// and reply helpers for the forms the dialogs show.
#pragma once

#include <string>
#include <vector>

#include "platform/json_text.h"

namespace filteringtest {

// A filter "FLT<n>" with criteria set "CRT<n>" (n counts up per program).
std::string addFilter(const std::string& description, int status, const std::string& postoffice = "",
                      const std::string& mailbox = "");
std::string crtOf(const std::string& filterEntryID);
// The scope's filters in order as "description:status".
std::vector<std::string> listed(const std::string& postoffice = "", const std::string& mailbox = "");
std::vector<std::string> listedIds(const std::string& postoffice = "", const std::string& mailbox = "");

struct Criterion {
  std::string ruleID, description, values, type;
  int status = -9, frequency = -9;
};
void addCriteria(const std::string& criteriaID, const std::string& postoffice, const std::string& mailbox, int count);
std::vector<Criterion> criteriaOf(const std::string& criteriaID, const std::string& postoffice,
                                  const std::string& mailbox);

// The MTA filter plug-in's Reload flag: "" when missing, else its number.
std::string reloadFlag();
void clearReloadFlag();

// The rows of a list view control of a form ("" page) or sheet page, as
// "key|cell1|cell2".
std::vector<std::string> rowsOf(const zv::Json& reply, const std::string& page, const std::string& control);
// The message prompts of a reply as "text|icon|title".
std::vector<std::string> messages(const zv::Json& reply);
// The id of the form waiting in a reply ("" when none).
std::string pendingForm(const zv::Json& reply);

}  // namespace filteringtest
