// ppgList, the "General" page of a list's sheet and of the Lists node's
// new-list sheet: name, domain, owner, disabled, list help, sender and type,
// description. A new list is added with its address map
// [SMTP:<name>@<domain>] -> [LS:<postoffice>/<name>]; an edit rewrites the
// record through EditList (every field the page does not show as loaded),
// moves the address map and, after a rename, the members, and tells the
// later pages the new name (clsPPG List).
//
// Refused before anything is stored, besides the checks of the page's own
// messages: a name the record cannot hold whole (128 with its end) or whose
// address does not fit ListAddress, and a description holding a TAB, CR or
// LF (it becomes a field of a tab-delimited record).
#include <algorithm>

#include "admin/console/address_text.h"
#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/console/page_context.h"
#include "admin/console/validation.h"
#include "admin/lists/list_operations.h"
#include "admin/lists/pages/list_pages.h"
#include "platform/automation/automation_error.h"
#include "platform/console/ui.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

constexpr size_t kNameWidth = 127;     // ListName[128]
constexpr size_t kAddressWidth = 255;  // ListAddress[256]
constexpr int32_t kInvalidPropertyValue = 380;

bool hasLineOrTab(const std::string& text) { return text.find_first_of("\t\r\n") != std::string::npos; }

class GeneralPage : public PropertyPage {
 public:
  GeneralPage() : PropertyPage("ppgList", kControls, "zvhelp.chm::/creatingalist.htm") {
    onChange("txtName", [this] {
      if (loaded_) {
        SetChanged();
        showAddress();
      }
      refreshPending_ = true;
    });
    onClick("cboDomain", [this] {
      if (!loaded_) return;
      SetChanged();
      showAddress();
    });
    for (const char* box : {"txtDescription"})
      onChange(box, [this] {
        if (loaded_) SetChanged();
        refreshPending_ = true;
      });
    onClick("chkDisabled", [this] {
      if (loaded_) SetChanged();
      refreshPending_ = true;
    });
    onChange("txtModerator", [this] { changed(); });
    for (const char* box : {"chkListHelp", "cboFromAddress", "cboType"}) onClick(box, [this] { changed(); });
  }

  void SelectionChanged() override {
    if (!sheet().listItems().empty()) selectedRow_ = sheet().listItems().front();
    if (ScopeItem* item = sheet().scopeItem())
      selectedNode_ = std::static_pointer_cast<ScopeItem>(item->shared_from_this());
  }

  void Initialize(PageData& data) override {
    const char* step = "Copying data";
    try {
      loaded_ = false;
      refreshPending_ = false;
      context_ = &data.as<clsPPG>();
      listName_ = context_->List;
      postoffice_ = context_->Postoffice;
      server_ = context_->Domain;
      SelectionChanged();
      cboFromAddress.clearItems();
      cboFromAddress.addItem("Moderator address");
      cboFromAddress.addItem("List address");
      cboType.clearItems();
      cboType.addItem("Unmoderated");
      cboType.addItem("Moderated");
      step = "Creating ZVAO";
      loadDomains();
      step = "Copying data";
      if (!listName_.empty()) {
        BoundObject list("ZVAOLS.List", server_);
        SetListQuery(list, postoffice_, listName_);
        for (const char* text : {"Password", "SubjectPrefix", "SubjectSuffix", "UnsubscribeMessageFile"})
          list.setText(text, "");
        for (const char* number : {"HelpMessageFileStatus", "SubScriptionMode", "SubjectPrefixStatus",
                                   "SubjectSuffixStatus", "UnsubscribeMessageFileStatus"})
          list.setNumber(number, -1);
        if (list.call("GetList") == 0) {
          ui().MsgBox("Failed to load list", MsgButtons::Ok, MsgIcon::Error, "Error");
          return;
        }
        const int32_t type = list.number("ListType");
        const int32_t from = list.number("FromAddressMode");
        if (type < 0 || type > 1 || from < 0 || from > 1)
          throw automation::AutomationError(kInvalidPropertyValue, "ZVAdminLS", "Invalid property value");
        txtName.setText(list.text("ListName"));
        txtModerator.setText(GetAddressTargetName(list.text("ModeratorAddress")));
        chkDisabled.setChecked(list.number("ListStatus") != 1);
        chkListHelp.setChecked(list.number("HelpMessageFileStatus") != 0);
        address_ = ListOperations(ui()).GetListSMTPAddress(listName_, postoffice_, server_);
        txtAddress.setText(address_);
        cboType.setListIndex(type);
        cboFromAddress.setListIndex(from);
        txtDescription.setText(list.text("Description"));
        const int at = cboDomain.findItem(GetField(address_, "@", 2));
        if (at >= 0) cboDomain.setListIndex(at);
      } else {
        isNew_ = true;
        cboType.setListIndex(0);
        cboFromAddress.setListIndex(0);
      }
      loaded_ = true;
    } catch (const std::exception& e) {
      int32_t number = 0;
      if (auto* error = dynamic_cast<const automation::AutomationError*>(&e)) number = error->info().number;
      ui().MsgBox("Error reading list configuration (" + std::to_string(number) + "): " + e.what() + ":" + step,
                  MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void ApplyChanges() override {
    if (!loaded_) return;
    const std::string name = txtName.text();
    if (name.empty()) return refuse("You need to enter a list name.", txtName);
    if (!IsValidListEmailAddress(txtModerator.text()))
      return refuse("Your list owner email address needs to be a valid email.", txtModerator);
    const std::string address = name + "@" + cboDomain.text();
    if (!HasOnlyNameCharacters(name) || name.size() > kNameWidth ||
        SMTPAddressOf(isNew_ ? address : txtAddress.text()).size() > kAddressWidth)
      return refuse("Not a valid list name", txtName);
    if (hasLineOrTab(txtDescription.text()))
      return refuse("The description cannot hold tabs or line breaks.", txtDescription);
    ListOperations operations(ui());
    ReportErrors(ui(), {.prefix = "Error saving list configuration: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      if (isNew_) {
        if (usedElsewhere(operations, address, "")) return;
        BoundObject list("ZVAOLS.List", server_);
        list.setText("AccountName", postoffice_);
        list.setText("ListName", name);
        list.setText("Description", txtDescription.text());
        list.setNumber("ListType", cboType.listIndex());
        list.setNumber("ListStatus", chkDisabled.checked() ? 0 : 1);
        list.setText("ModeratorAddress", SMTPAddressOf(txtModerator.text()));
        list.setText("ListAddress", SMTPAddressOf(address));
        list.setNumber("HelpMessageFileStatus", chkListHelp.checked() ? 1 : 0);
        list.setNumber("FromAddressMode", cboFromAddress.listIndex());
        address_ = address;
        if (list.call("AddList") == 0) {
          ui().MsgBox("Could not add list", MsgButtons::Ok, MsgIcon::Error, "Error");
          return;
        }
        listName_ = name;
        context_->List = name;
        isNew_ = false;
        operations.AddAddressMapping("LS", address, postoffice_, name, server_);
        if (selectedNode_) selectedNode_->PropertyChanged("newlist");
      } else {
        BoundObject list("ZVAOLS.List", server_);
        SetListQuery(list, postoffice_, listName_);
        if (list.call("GetList") == 0) {
          SetChanged();
          ui().MsgBox("Could not load list: " + listName_, MsgButtons::Ok, MsgIcon::Error, "Error");
          return;
        }
        const std::string oldName = list.text("ListName");
        const bool renamed = !zv::path::equalNoCase(name, oldName);
        if (renamed && usedElsewhere(operations, address, ListAddressOf(postoffice_, oldName))) return;
        // Without an address map the box is empty: the list keeps the
        // address it has.
        const std::string listAddress =
            txtAddress.text().empty() ? list.text("ListAddress") : SMTPAddressOf(txtAddress.text());
        const int32_t edited = list.call(
            "EditList", ListEditValues(list, {{"ListName", Variant::text(name)},
                                              {"Description", Variant::text(txtDescription.text())},
                                              {"ListType", Variant::longValue(cboType.listIndex())},
                                              {"ListStatus", Variant::longValue(chkDisabled.checked() ? 0 : 1)},
                                              {"ModeratorAddress", Variant::text(SMTPAddressOf(txtModerator.text()))},
                                              {"ListAddress", Variant::text(listAddress)},
                                              {"HelpMessageFileStatus", Variant::longValue(chkListHelp.checked() ? 1 : 0)},
                                              {"FromAddressMode", Variant::longValue(cboFromAddress.listIndex())}}));
        if (edited == 0) {
          ui().MsgBox("Could not edit list", MsgButtons::Ok, MsgIcon::Error, "Error");
          return;
        }
        listName_ = name;
        operations.EditAddressMapping(ListAddressOf(postoffice_, oldName), SMTPAddressOf(address_), "LS",
                                      txtAddress.text(), postoffice_, name, server_);
        address_ = txtAddress.text();
        if (renamed) {
          try {
            operations.MoveListMembers(postoffice_, server_, oldName, name);
          } catch (const std::exception&) {
            // The members stay where the move left them.
          }
        }
        context_->List = name;
      }
      if (refreshPending_) {
        refreshPending_ = false;
        if (selectedRow_) selectedRow_->PropertyChanged("newlist");
        if (selectedNode_) selectedNode_->PropertyChanged("newlist");
      }
    });
  }

 private:
  void changed() {
    if (loaded_) SetChanged();
  }

  void showAddress() { txtAddress.setText(txtName.text() + "@" + cboDomain.text()); }

  void refuse(const std::string& text, Control& box) {
    SetChanged();
    ui().MsgBox(text, MsgButtons::Ok, MsgIcon::Warning, "Error");
    box.setFocus();
  }

  // The address mapped already to another target than ownTarget ("" for any).
  bool usedElsewhere(ListOperations& operations, const std::string& address, const std::string& ownTarget) {
    std::string account, destination;
    if (!operations.GetAddressMapping(address, account, destination, server_)) return false;
    if (!ownTarget.empty() && destination == ownTarget) return false;
    SetChanged();
    ui().MsgBox("The email address " + address + " is already being used in postoffice " + account +
                    " (mapped to: " + destination + ") and cannot be added as a list name.",
                MsgButtons::Ok, MsgIcon::Warning, "Error");
    return true;
  }

  void loadDomains() {
    std::vector<std::string> names;
    BoundObject domain("ZVAOSM.Domain", server_);
    auto query = [&] {
      domain.setText("AccountName", postoffice_);
      for (const char* text : {"DomainName", "DomainRedirectionHosts", "UpStreamHost", "Alias"}) domain.setText(text, "");
      for (const char* number :
           {"Status", "DomainRedirectionStatus", "RetainMode", "PollForMessages", "PollInterval", "AliasMode"})
        domain.setNumber(number, -1);
    };
    query();
    int32_t found = domain.call("FindFirstDomain");
    if (found != 1)
      ui().MsgBox("Error loading domains for postoffice " + postoffice_ + " on server " + server_ + " " +
                  std::to_string(found));
    for (; found == 1; found = domain.call("FindNextDomain")) {
      names.push_back(domain.text("DomainName"));
      query();
    }
    // A sorted list.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return zv::path::upperCase(a) < zv::path::upperCase(b);
    });
    cboDomain.clearItems();
    for (const std::string& name : names) cboDomain.addItem(name);
    if (cboDomain.listCount() > 0) cboDomain.setListIndex(0);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtName", .kind = ControlKind::Text, .label = "List name:", .frame = {140, 12, 220, 20},
       .keys = KeyFilter::NoSpaces},
      {.name = "cboDomain", .kind = ControlKind::Combo, .label = "Select domain for this list:",
       .frame = {140, 40, 220, 20}},
      {.name = "txtModerator", .kind = ControlKind::Text, .label = "List owner email (also moderator):",
       .frame = {140, 68, 220, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "chkDisabled", .kind = ControlKind::Check, .label = "List is disabled", .frame = {12, 96, 160, 20}},
      {.name = "chkListHelp", .kind = ControlKind::Check, .label = "Enable list help", .frame = {180, 96, 160, 20}},
      {.name = "cboFromAddress", .kind = ControlKind::Combo, .label = "Send from:", .frame = {140, 124, 220, 20}},
      {.name = "cboType", .kind = ControlKind::Combo, .label = "List Type:", .frame = {140, 152, 220, 20}},
      {.name = "txtDescription", .kind = ControlKind::Text, .label = "Description:", .frame = {140, 180, 220, 20},
       .maxLength = 256},
      {.name = "txtAddress", .kind = ControlKind::Text,
       .label = "When people wish to send a mail to this list they use the following address:",
       .frame = {12, 232, 348, 20}, .locked = true},
  };

  Control& txtName = control("txtName");
  Control& cboDomain = control("cboDomain");
  Control& txtModerator = control("txtModerator");
  Control& chkDisabled = control("chkDisabled");
  Control& chkListHelp = control("chkListHelp");
  Control& cboFromAddress = control("cboFromAddress");
  Control& cboType = control("cboType");
  Control& txtDescription = control("txtDescription");
  Control& txtAddress = control("txtAddress");

  clsPPG* context_ = nullptr;
  std::string listName_, postoffice_, server_, address_;
  bool loaded_ = false, isNew_ = false, refreshPending_ = false;
  std::shared_ptr<ListItem> selectedRow_;
  std::shared_ptr<ScopeItem> selectedNode_;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListGeneralPage() { return std::make_unique<GeneralPage>(); }

}  // namespace zv::console::ext
