// The POP3 service's "Access Control" dialog.
#include <strings.h>

#include "admin/console/bound_object.h"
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
        server_(std::move(server)) {
    optAccess.setListIndex(0);
    onClick("optAccess", [this] {
      // Showing the stored default is no choice: nothing is written, and
      // the list is loaded once it is shown.
      if (showing_) return;
      if (listType_ == "POP") settings_.setNumber(settings::pop::DefaultAccessAuthorization, mode(), server_);
      ReloadList();
    });
    onClick("cmdAdd", [this] { add(); });
    onClick("cmdDelete", [this] { remove(); });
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
    try {
      lstAddress.clearItems();
      BoundObject object = access();
      filter(object, "", "", -1);
      for (int32_t found = object.call("FindFirstAccess"); found == 1; found = object.call("FindNextAccess")) {
        lstAddress.addItem(object.text("AddressMask"));
        filter(object, "", "", -1);
      }
    } catch (const std::exception& e) {
      ui().MsgBox(std::string("Error loading POP access list:") + e.what(), MsgButtons::Ok, MsgIcon::Error, "Error");
    }
  }

  void add() {
    try {
      BoundObject object("ZVAOPS.Access", server_, false);
      const std::string mask = ui().InputBox("Enter IP address to add", "IP Address");
      if (mask.empty()) return;
      if (listType_ == "POP") {
        // A tab or line break would split the entry's line in the table.
        const bool fits = mask.find_first_of("\t\r\n") == std::string::npos;
        if (fits && strcasecmp(server_.c_str(), "LOCALHOST") != 0) object.bind(server_);
        if (fits) {
          object.setText("Account", "SYSTEM");
          object.setText("AddressMask", mask);
          object.setNumber("Mode", mode());
          object.setText("Right", kConnect);
          object.setNumber("Status", 1);
        }
        if (!fits || object.call("AddAccess") == 0)
          ui().MsgBox("Failed to add POP access address.", MsgButtons::Ok, MsgIcon::Error, "Error");
      }
      ReloadList();
    } catch (const std::exception& e) {
      ui().MsgBox(e.what());
    }
  }

  void remove() {
    try {
      BoundObject object("ZVAOPS.Access", server_, false);
      const int index = lstAddress.listIndex();
      if (index < 0) return;
      if (listType_ == "POP") {
        if (strcasecmp(server_.c_str(), "LOCALHOST") != 0) object.bind(server_);
        filter(object, lstAddress.item(index), "", -1);
        if (object.call("RemoveAccess") == 0)
          ui().MsgBox("Failed to remove POP access address.", MsgButtons::Ok, MsgIcon::Error, "Error");
      }
      lstAddress.removeItem(index);
    } catch (const std::exception& e) {
      ui().MsgBox(e.what());
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "By default, all computers will be:",
       .frame = {12, 12, 240, 16}},
      {.name = "optAccess", .kind = ControlKind::Option, .frame = {24, 32, 200, 44}, .items = {kGranted, kDenied}},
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
