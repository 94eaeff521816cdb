// The filtering extension's dialogs and pages, as its snap-in and pages open
// them. Every dialog is modal and works on the server it is given.
//
//   frmFilterItem::AddFilter   "Add New Filter Item": a new filter of the
//                              scope (postoffice and mailbox "" for the
//                              server's own list) with its 23 disabled
//                              standard criteria, or nothing at all; true
//                              when one was added, name then holds its name.
//                              At most 100 system filters on the server.
//   frmFilterItem::ShowProperties  "Filter Properties" of one system filter:
//                              its name and enabled state, its place kept
//   frmFilters::OrderFilters   "Order Filters": the server's own filters,
//                              each move stored at once
//   frmScriptEditor::EditScript  "Advanced Criteria Script Editor" of a
//                              system filter's criteria set: read, checked,
//                              stored on "Save and Exit" with a reload request
//   frmManage::EditFilter      "Filter Management" of one filter: its
//                              criteria (or the system filter's criteria
//                              script) and its actions
//   frmActionSelect::SelectAction  "Select Action": the code of the kind
//                              of a new action ("0" when cancelled); a
//                              mailbox filter has its own list
//   Make*FiltersPage           the "Filters" pages of a postoffice's and of
//                              a mailbox's sheet (init data: a
//                              PageContextDictionary with "postoffice",
//                              "mailbox" and "host")
#pragma once

#include <memory>
#include <string>

#include "platform/console/property_sheet.h"

namespace zv::console {
class Ui;
}

namespace zv::filtering {

struct frmFilterItem {
  static bool AddFilter(zv::console::Ui& ui, std::string& name, const std::string& postoffice,
                        const std::string& mailbox, const std::string& host);
  static void ShowProperties(zv::console::Ui& ui, const std::string& filterEntryID, const std::string& host);
};

struct frmFilters {
  static void OrderFilters(zv::console::Ui& ui, const std::string& host);
};

struct frmScriptEditor {
  static void EditScript(zv::console::Ui& ui, const std::string& criteriaID);
};

struct frmManage {
  static void EditFilter(zv::console::Ui& ui, const std::string& filterEntryID, const std::string& postoffice,
                         const std::string& mailbox, const std::string& host);
};

struct frmActionSelect {
  static std::string SelectAction(zv::console::Ui& ui, const std::string& mailbox, const std::string& postoffice);
};

std::unique_ptr<zv::console::PropertyPage> MakePostofficeFiltersPage();
std::unique_ptr<zv::console::PropertyPage> MakeMailboxFiltersPage();

}  // namespace zv::filtering
