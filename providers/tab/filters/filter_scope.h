// Where a filter record's tables live. The record's Postoffice and Mailbox
// select the scope folder below the configuration directory:
//
//   system      FILTERS                                   (Postoffice empty)
//   postoffice  Postoffices\<po>\RULES                    (Mailbox empty)
//   mailbox     Postoffices\<po>\Mailboxes\<mbx>\RULES
//
// and in it FILTER (the filter list), FILTER-ACTION, CRITERIA\<CriteriaID>
// (one per criteria set) and ACTIONS\<ActionID> (one per action list). Table
// names are paths relative to the configuration directory without extension,
// which are also the tables' lock names. The postoffice, mailbox and table
// ids become path components, so each passes the name check first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zv::mftd {

class FilterScope {
 public:
  // The scope of these names, its folder made sure of: each missing level
  // whose parent exists is created (FILTERS; a postoffice's RULES; a
  // mailbox's folder, then its RULES). Nothing when a name is not a valid
  // path component.
  static std::optional<FilterScope> Prepare(std::string_view postoffice, std::string_view mailbox);

  const std::string& folder() const { return folder_; }
  // A table directly in the scope folder ("FILTER", "FILTER-ACTION").
  std::string table(std::string_view name) const;
  // CRITERIA\<id> or ACTIONS\<id>; nothing when the id is empty or not a
  // valid path component.
  std::optional<std::string> criteriaTable(std::string_view criteriaId) const;
  std::optional<std::string> actionsTable(std::string_view actionId) const;
  // Creates the CRITERIA or ACTIONS folder when missing (before an add).
  void prepareCriteriaFolder() const;
  void prepareActionsFolder() const;

 private:
  explicit FilterScope(std::string folder) : folder_(std::move(folder)) {}
  std::string folder_;
};

// Deletes <table>.TAB and <table>.BAK of a table that is going away.
void DeleteTableFiles(std::string_view table);

}  // namespace zv::mftd
