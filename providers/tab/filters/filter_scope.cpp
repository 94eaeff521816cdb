// Scope folders and table names of the filter tables.
#include "providers/tab/filters/filter_scope.h"

#include <sys/stat.h>

#include "platform/names.h"
#include "platform/paths.h"
#include "providers/tab/engine/table_files.h"

namespace zv::mftd {

namespace {

// Creates one folder level; fails quietly when its parent is missing, which
// is what leaves a postoffice or mailbox that does not exist alone.
void makeFolder(const std::string& relative) { zv::path::makeFolder(zv::tab::ConfigurationPath(relative)); }

std::optional<std::string> tableBelow(const std::string& folder, std::string_view subfolder, std::string_view id) {
  if (!zv::names::isValidComponent(id, false)) return std::nullopt;
  return folder + "\\" + std::string(subfolder) + "\\" + std::string(id);
}

}  // namespace

std::optional<FilterScope> FilterScope::Prepare(std::string_view postoffice, std::string_view mailbox) {
  if (postoffice.empty()) {
    makeFolder("FILTERS");
    return FilterScope("FILTERS");
  }
  if (!zv::names::isValidComponent(postoffice, false)) return std::nullopt;
  std::string postofficeFolder = "Postoffices\\" + std::string(postoffice);
  if (mailbox.empty()) {
    makeFolder(postofficeFolder + "\\RULES");
    return FilterScope(postofficeFolder + "\\RULES");
  }
  if (!zv::names::isValidComponent(mailbox, false)) return std::nullopt;
  std::string mailboxFolder = postofficeFolder + "\\Mailboxes\\" + std::string(mailbox);
  makeFolder(mailboxFolder);
  makeFolder(mailboxFolder + "\\RULES");
  return FilterScope(mailboxFolder + "\\RULES");
}

std::string FilterScope::table(std::string_view name) const { return folder_ + "\\" + std::string(name); }

std::optional<std::string> FilterScope::criteriaTable(std::string_view criteriaId) const {
  return tableBelow(folder_, "CRITERIA", criteriaId);
}

std::optional<std::string> FilterScope::actionsTable(std::string_view actionId) const {
  return tableBelow(folder_, "ACTIONS", actionId);
}

void FilterScope::prepareCriteriaFolder() const { makeFolder(folder_ + "\\CRITERIA"); }
void FilterScope::prepareActionsFolder() const { makeFolder(folder_ + "\\ACTIONS"); }

void DeleteTableFiles(std::string_view table) {
  zv::path::removeFile(zv::tab::TableFilePath(table, ".TAB"));
  zv::path::removeFile(zv::tab::TableFilePath(table, ".BAK"));
}

}  // namespace zv::mftd
