// frmAccessControl, "Access Control": the default of one address list of
// the connector ("SMTP": who may connect, "RELAY": who may relay) and its
// exceptions, the ZVAOSM.Access rules of its right whose Mode is that
// default, so each default keeps a list of its own. Every change is stored
// at once; "Close" only closes. A mask holding a tab or a line break would
// break the rule's line in the access table and is refused.
#include <strings.h>

#include <optional>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/list_editor.h"
#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/console/controls.h"

namespace zv::console::ext {
namespace {

struct ListType {
  const char* name;
  const char* defaultStem;
  const char* right;
  const char* loadError;
  const char* addFailure;
};

const ListType kListTypes[] = {
    {"SMTP", "SMTPDefaultAccessAuthorization", "CONNECT", "Error:LoadSMTPAccess: ",
     "Failed to add SMTP access address."},
    {"RELAY", "DefaultRelayAccessAuthorization", "RELAY", "Error:LoadRelayAccess: ", "Failed to add access address."},
};

const ListType* findListType(const std::string& name) {
  for (const ListType& type : kListTypes)
    if (name == type.name) return &type;
  return nullptr;
}

class AccessForm : public Form {
 public:
  AccessForm(const SMTPConnectorSettings& smtp, const std::string& listType, std::string server, const char* granted,
             const char* denied)
      : Form("frmAccessControl", "Access Control", kControls),
        smtp_(smtp),
        type_(findListType(listType)),
        server_(std::move(server)),
        editor_(*this, editor()) {
    optAccess.clearItems();
    optAccess.addItem(granted);
    optAccess.addItem(denied);
    optAccess.setListIndex(0);
    onClick("optAccess", [this] {
      if (type_) smtp_.setNumber(type_->defaultStem, mode(), server_);
      loadList();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void LoadAccessSetting() {
    if (!type_) return;
    try {
      // Denied is chosen like a click: a missing or odd default is stored as 0.
      if (smtp_.number(type_->defaultStem, server_) != 1) optAccess.setListIndex(1);
    } catch (const std::exception&) {
      return;
    }
    loadList();
  }

 private:
  int32_t mode() const { return optAccess.listIndex() == 0 ? 1 : 0; }

  BoundObject access(bool bind) const {
    BoundObject object("ZVAOSM.Access", server_, false);
    if (bind && strcasecmp(server_.c_str(), "LOCALHOST") != 0) object.bind(server_);
    return object;
  }

  void filter(BoundObject& object, const std::string& mask) const {
    object.setText("Account", "");
    object.setText("AddressMask", mask);
    object.setNumber("Mode", mode());
    object.setNumber("Status", -1);
    object.setText("Right", type_->right);
  }

  void loadList() {
    if (!type_) return;
    ReportErrors(ui(), {.prefix = type_->loadError, .title = kSmtpLibrary}, [&] {
      BoundObject object = access(false);
      lstAddress.clearItems();
      if (strcasecmp(server_.c_str(), "LOCALHOST") != 0) object.bind(server_);
      filter(object, "");
      for (int32_t found = object.call("FindFirstAccess"); found == 1; found = object.call("FindNextAccess")) {
        lstAddress.addItem(object.text("AddressMask"));
        filter(object, "");
      }
    });
  }

  // The editor acts on the store at once and lists the store again after an add.
  ListEditorSpec editor() {
    return {.list = "lstAddress",
            .add = "cmdAdd",
            .remove = "cmdDelete",
            .ask = [this] { return ui().InputBox("Enter IP address to add", "IP Address"); },
            .accept =
                [this](const std::string&) {
                  if (type_) return true;
                  loadList();
                  return false;
                },
            .store = [this](const std::string& mask) { return store(mask); },
            .drop =
                [this](const std::string& mask) {
                  if (!type_) return;
                  if (strcasecmp(server_.c_str(), "LOCALHOST") != 0) object_->bind(server_);
                  filter(*object_, mask);
                  // Not reported: a rule that stays shows again at the next load.
                  object_->call("RemoveAccess");
                },
            .before = [this] { object_.emplace(access(false)); },
            .failed =
                [this](const std::exception& e) { ui().MsgBox(e.what(), MsgButtons::Ok, MsgIcon::None, kSmtpLibrary); }};
  }

  bool store(const std::string& mask) {
    bool added = false;
    if (mask.find_first_of("\t\r\n") == std::string::npos) {
      if (strcasecmp(server_.c_str(), "LOCALHOST") != 0) object_->bind(server_);
      object_->setText("Account", "SYSTEM");
      object_->setText("AddressMask", mask);
      object_->setNumber("Mode", mode());
      object_->setText("Right", type_->right);
      object_->setNumber("Status", 1);
      added = object_->call("AddAccess") != 0;
    }
    if (!added) ui().MsgBox(type_->addFailure, MsgButtons::Ok, MsgIcon::Warning, "Error");
    loadList();
    return false;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "By default, all computers will be:",
       .frame = {12, 12, 240, 16}},
      {.name = "optAccess", .kind = ControlKind::Option, .frame = {24, 32, 220, 44}, .buttons = {"optGrant", "optDeny"}},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Except those listed below:", .frame = {12, 84, 240, 16}},
      {.name = "lstAddress", .kind = ControlKind::List, .frame = {12, 104, 240, 140}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {264, 104, 80, 24}},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Remove", .frame = {264, 136, 80, 24}},
      {.name = "Label3", .kind = ControlKind::Label, .label = "Use the * character as a wildcard",
       .frame = {12, 250, 240, 16}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {264, 246, 80, 24},
       .isCancel = true},
  };
  Control& optAccess = control("optAccess");
  Control& lstAddress = control("lstAddress");

  const SMTPConnectorSettings& smtp_;
  const ListType* type_;
  std::string server_;
  std::optional<BoundObject> object_;  // what the editor's add or remove acts through
  ListEditor editor_;
};

void show(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& listType, const std::string& server,
          const char* granted, const char* denied) {
  AccessForm form(smtp, listType, server, granted, denied);
  form.attachUi(&ui);
  form.LoadAccessSetting();
  ui.ShowModal(form);
}

}  // namespace

void frmAccessControl::SetAccess(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& listType,
                                 const std::string& server) {
  show(ui, smtp, listType, server, "Granted access", "Denied access");
}

void frmAccessControl::SetIPs(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& server) {
  show(ui, smtp, "RELAY", server, "Granted relay rights", "Denied relay rights");
}

}  // namespace zv::console::ext
