// frmManage, the filter management dialog (criteria and actions of one
// filter). The "Manage..." menu, a double click on a filter and the pages'
// "Edit..." come here; the dialog itself is built with the criterion and
// action editors, until then opening a filter shows nothing.
#include "admin/filtering/filtering_dialogs.h"

namespace zv::filtering {

void frmManage::EditFilter(zv::console::Ui& /*ui*/, const std::string& /*filterEntryID*/,
                           const std::string& /*postoffice*/, const std::string& /*mailbox*/,
                           const std::string& /*host*/) {}

}  // namespace zv::filtering
