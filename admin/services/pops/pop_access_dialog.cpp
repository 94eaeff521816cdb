// The POP3 service's "Access Control" dialog.
#include <strings.h>

#include <optional>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/list_editor.h"
#include "admin/services/frame/service_page.h"
#include "admin/services/pops/pop_pages.h"
#include "common/settings/tables/pop.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

constexpr char kGranted[] = "Granted access";
constexpr char kDenied[] = "Denied access";
constexpr char kConnect[] = "CONNECT";

class AccessForm : public Form {
 public:
  AccessForm(const ServiceSettings& settings, std::string listType, std::string server)
      : Form("frmAccessControl", "Access Control", kControls),
        settings_(settings),
        listType_(std::move(listType)),
        server_(std::move(server)),
        editor_(*this, editor()) {
    optAccess.setListIndex(0);
    onClick("optAccess", [this] {
      // Showing the stored default is no choice: nothing is written, and
      // the list is loaded once it is shown.
      if (showing_) return;
      if (listType_ == "POP") settings_.setNumber(settings::pop::DefaultAccessAuthorization, mode(), server_);
      ReloadList();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  void LoadAccessSetting() {
    if (listType_ != "POP") return;
    try {
      showing_ = true;
      const bool granted = settings_.number(settings::pop::DefaultAccessAuthorization, server_) == 1;
      optAccess.setListIndex(granted ? 0 : 1);
      showing_ = false;
      ReloadList();
    } catch (const std::exception&) {
      showing_ = false;
    }
  }

  void ReloadList() {
    if (listType_ == "POP") LoadPOPAccessList();
  }

 private:
  // The mode of the option shown: entries of any other mode are not listed.
  int32_t mode() const { return optAccess.listIndex() == 0 ? 1 : 0; }

  // A new object, bound unless the server is this machine by name.
  BoundObject access() const {
    return BoundObject("ZVAOPS.Access", server_, strcasecmp(server_.c_str(), "LOCALHOST") != 0);
  }

  void filter(BoundObject& object, const std::string& mask, const std::string& account, int32_t status) const {
    object.setText("Account", account);
    object.setText("AddressMask", mask);
    object.setNumber("Mode", mode());
    object.setNumber("Status", status);
    object.setText("Right", kConnect);
  }

  void LoadPOPAccessList() {
    ReportErrors(ui(), {.prefix = "Error loading POP access list:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      lstAddress.clearItems();
      BoundObject object = access();
      filter(object, "", "", -1);
      for (int32_t found = object.call("FindFirstAccess"); found == 1; found = object.call("FindNextAccess")) {
        lstAddress.addItem(object.text("AddressMask"));
        filter(object, "", "", -1);
      }
    });
  }

  // The editor acts on the store at once and lists the store again after an add.
  ListEditorSpec editor() {
    return {.list = "lstAddress",
            .add = "cmdAdd",
            .remove = "cmdDelete",
            .ask = [this] { return ui().InputBox("Enter IP address to add", "IP Address"); },
            .store = [this](const std::string& mask) { return store(mask); },
            .drop =
                [this](const std::string& mask) {
                  if (listType_ != "POP") return;
                  if (strcasecmp(server_.c_str(), "LOCALHOST") != 0) object_->bind(server_);
                  filter(*object_, mask, "", -1);
                  if (object_->call("RemoveAccess") == 0)
                    ui().MsgBox("Failed to remove POP access address.", MsgButtons::Ok, MsgIcon::Error, "Error");
                },
            .before = [this] { object_.emplace("ZVAOPS.Access", server_, false); },
            .failed = [this](const std::exception& e) { ui().MsgBox(e.what()); }};
  }

  bool store(const std::string& mask) {
    if (listType_ == "POP") {
      // A tab or line break would split the entry's line in the table.
      const bool fits = mask.find_first_of("\t\r\n") == std::string::npos;
      if (fits && strcasecmp(server_.c_str(), "LOCALHOST") != 0) object_->bind(server_);
      if (fits) {
        object_->setText("Account", "SYSTEM");
        object_->setText("AddressMask", mask);
        object_->setNumber("Mode", mode());
        object_->setText("Right", kConnect);
        object_->setNumber("Status", 1);
      }
      if (!fits || object_->call("AddAccess") == 0)
        ui().MsgBox("Failed to add POP access address.", MsgButtons::Ok, MsgIcon::Error, "Error");
    }
    ReloadList();
    return false;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "By default, all computers will be:",
       .frame = {12, 12, 240, 16}},
      {.name = "optAccess", .kind = ControlKind::Option, .frame = {24, 32, 200, 44}, .items = {kGranted, kDenied},
       .buttons = {"optGrant", "optDeny"}},
      {.name = "Label2", .kind = ControlKind::Label, .label = "Except those listed below:", .frame = {12, 84, 240, 16}},
      {.name = "lstAddress", .kind = ControlKind::List, .frame = {12, 104, 240, 140}},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {264, 104, 80, 24}},
      {.name = "cmdDelete", .kind = ControlKind::Button, .label = "Remove", .frame = {264, 136, 80, 24}},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Close", .frame = {264, 220, 80, 24},
       .isCancel = true},
  };
  Control& optAccess = control("optAccess");
  Control& lstAddress = control("lstAddress");

  const ServiceSettings& settings_;
  std::string listType_;
  std::string server_;
  bool showing_ = false;
  std::optional<BoundObject> object_;  // what the editor's add or remove acts through
  ListEditor editor_;
};

}  // namespace

void frmAccessControl::SetAccess(Ui& ui, const ServiceSettings& settings, const std::string& listType,
                                 const std::string& server) {
  AccessForm form(settings, listType, server);
  form.attachUi(&ui);
  form.LoadAccessSetting();
  ui.ShowModal(form);
}

}  // namespace zv::console::ext
