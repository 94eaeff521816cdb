// frmBlacklistEdit: the DNS blacklist services of this machine defined and
// edited. Detail edits stay in the dialog's table until Save (or until a
// removal, which writes the table first); creation and removal reach the
// registry at once, and only services created here can be removed.
//
// A new service is keyed by the first 10 characters of its name: a key
// that would be no plain subkey name is refused, one already taken gets a
// number appended, so that no existing service is written into.
#include <strings.h>

#include "admin/smtp/pages/smtp_page.h"
#include "admin/smtp/pages/smtp_pages.h"
#include "platform/registry.h"

namespace zv::console::ext {

namespace {

constexpr int32_t kRecordTypes[] = {1, 2, 12, 15};

class BlacklistEditForm : public Form {
 public:
  BlacklistEditForm(const SMTPConnectorSettings& smtp, std::string server)
      : Form("frmBlacklistEdit", "Blacklists", kControls), smtp_(smtp), server_(std::move(server)) {
    onClick("lstRBLs", [this] { details(); });
    onClick("cboPath", [this] {
      ServiceEntry* entry = editing();
      if (entry && cboPath.listIndex() >= 0) {
        entry->type = 0;
        control("lblPathLabel").setCaption("Zone:");
      }
    });
    onClick("cboType", [this] {
      ServiceEntry* entry = editing();
      if (entry && cboType.listIndex() >= 0)
        entry->recordType = static_cast<int32_t>(cboType.itemData(cboType.listIndex()));
    });
    onChange("txtDNS", [this] {
      if (ServiceEntry* entry = editing()) entry->nameServer = control("txtDNS").text();
    });
    onChange("txtResponse", [this] {
      if (ServiceEntry* entry = editing()) entry->response = control("txtResponse").text();
    });
    onClick("cmdAddBlacklist", [this] { add(); });
    onClick("cmdRemoveBlacklist", [this] { remove(); });
    onClick("cmdSave", [this] {
      writeAll(false);
      Unload();
    });
    onClick("cmdClose", [this] { Unload(); });
  }

  void prepare() {
    load();
    loading_ = true;
    cboPath.addItem("DNSBL (IP) blacklist lookup");
    cboPath.setListIndex(0);
    control("lblPathLabel").setCaption("Zone:");
    for (int32_t type : kRecordTypes) cboType.addItem(RecordTypeText(type), type);
    cboType.setListIndex(0);
    loading_ = false;
    if (lstRBLs.listCount() > 0) lstRBLs.setListIndex(0);
  }

 private:
  using ServiceEntry = DNSBlacklistService;

  ServiceEntry* editing() {
    if (loading_ || lstRBLs.listIndex() < 0 || current_ >= services_.size()) return nullptr;
    return &services_[current_];
  }

  void load() {
    loading_ = true;
    lstRBLs.clearItems();
    services_.clear();
    current_ = 0;
    for (const std::string& key : BlacklistServiceKeys(ui())) {
      services_.push_back(smtp_.LoadDNSBlacklistService(key));
      lstRBLs.addItem(services_.back().name);
    }
    loading_ = false;
  }

  void details() {
    const int index = lstRBLs.listIndex();
    if (index < 0 || index >= static_cast<int>(services_.size())) return;
    current_ = static_cast<size_t>(index);
    const ServiceEntry entry = services_[current_];
    // A type without an item shows none, so that choosing the item is an edit.
    cboPath.setListIndex(entry.type >= 0 && entry.type < cboPath.listCount() ? entry.type : -1);
    control("lblPathLabel").setCaption("Zone:");
    control("txtDNS").setText(entry.nameServer);
    for (int i = 0; i < cboType.listCount(); ++i)
      if (cboType.itemData(i) == entry.recordType) cboType.setListIndex(i);
    control("txtResponse").setText(entry.response);
    control("lblInfo").setCaption(entry.description);
    control("cmdRemoveBlacklist").setEnabled(entry.custom == 1);
  }

  void add() {
    const std::string name = ui().InputBox("Please enter the name you wish to call this new blacklist service",
                                           "Enter blacklist service name", "");
    if (name.empty()) return;
    std::string key = DNSBlacklistServiceKey(name);
    bool plain = key != "." && key != "..";
    for (const unsigned char c : key) plain = plain && c != '\\' && c != '/' && c >= 0x20 && c != 0x7f;
    if (!plain) {
      ui().MsgBox("The name of a blacklist service cannot hold \\, / or control characters, nor be . or ..",
                  MsgButtons::Ok, MsgIcon::Warning, "Error");
      return;
    }
    key = unusedKey(key);
    ServiceEntry entry;
    entry.key = key;
    entry.name = name;
    entry.custom = 1;
    entry.status = 0;
    entry.type = 0;
    entry.recordType = 1;
    services_.push_back(entry);
    current_ = services_.size() - 1;
    smtp_.SetDNSBlacklistName(key, name);
    smtp_.SetDNSBlacklistStatus(key, 0, server_);
    smtp_.SetDNSBlacklistNameServer(key, "");
    smtp_.SetDNSBlacklistType(key, 0);
    smtp_.SetDNSBlacklistRecordType(key, 1);
    smtp_.SetDNSBlacklistCustom(key, 1);
    smtp_.SetDNSBlacklistResponse(key, "");
    lstRBLs.addItem(name);
    lstRBLs.setListIndex(lstRBLs.listCount() - 1);
  }

  // The key, or the key with the first number from 2 up that no service
  // (in any case) has: an existing service is never written into.
  static std::string unusedKey(const std::string& key) {
    const std::vector<std::string> taken =
        zv::reg::keyExists(zv::reg::Hive::LocalMachine, kDnsBlacklistKey)
            ? zv::reg::subkeys(zv::reg::Hive::LocalMachine, kDnsBlacklistKey)
            : std::vector<std::string>{};
    auto used = [&](const std::string& candidate) {
      for (const std::string& one : taken)
        if (strcasecmp(one.c_str(), candidate.c_str()) == 0) return true;
      return false;
    };
    std::string candidate = key;
    for (int n = 2; used(candidate); ++n) candidate = key + std::to_string(n);
    return candidate;
  }

  void remove() {
    const int index = lstRBLs.listIndex();
    if (index < 0 || index >= static_cast<int>(services_.size())) return;
    const ServiceEntry entry = services_[static_cast<size_t>(index)];
    if (ui().MsgBox("Are you sure you wish to delete the custom service " + entry.name + "?", MsgButtons::YesNo,
                    MsgIcon::Warning, "Zelvane") != MsgAnswer::Yes)
      return;
    writeAll(true);
    try {
      DeleteLocalKey(kDnsBlacklistKey, entry.key);
    } catch (const std::exception&) {
    }
    smtp_.RebuildDNSBlacklistProcessingOrder(server_);
    load();
    if (lstRBLs.listCount() > 0) {
      lstRBLs.setListIndex(0);
      details();
    } else {
      loading_ = true;
      for (const char* box : {"txtDNS", "txtResponse"}) control(box).setText("");
      control("lblInfo").setCaption("");
      loading_ = false;
      control("cmdRemoveBlacklist").setEnabled(false);
    }
  }

  // Every service's details, then the processing order. Save skips what
  // fails; before a removal a failure is reported and the removal goes on.
  void writeAll(bool report) {
    const char* step = "Setting individual RBL keys";
    auto failed = [&](const std::exception& e) {
      if (report)
        ui().MsgBox(std::string("Error saving blacklist details:") + e.what() + "\r\n" + step, MsgButtons::Ok,
                    MsgIcon::Error, "Error");
    };
    try {
      for (const ServiceEntry& entry : services_) {
        auto quiet = [&](auto write) {
          if (report) return write();
          try {
            write();
          } catch (const std::exception&) {
          }
        };
        quiet([&] { smtp_.SetDNSBlacklistStatus(entry.key, entry.status, server_); });
        quiet([&] { smtp_.SetDNSBlacklistNameServer(entry.key, entry.nameServer); });
        quiet([&] { smtp_.SetDNSBlacklistType(entry.key, entry.type); });
        quiet([&] { smtp_.SetDNSBlacklistRecordType(entry.key, entry.recordType); });
        quiet([&] { smtp_.SetDNSBlacklistResponse(entry.key, entry.response); });
      }
      step = "Setting RBL keys";
      smtp_.RebuildDNSBlacklistProcessingOrder(server_);
    } catch (const std::exception& e) {
      failed(e);
    }
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Blacklists:", .frame = {12, 12, 200, 16}},
      {.name = "lstRBLs", .kind = ControlKind::List, .label = "Blacklists:", .frame = {12, 30, 200, 200}},
      {.name = "cmdAddBlacklist", .kind = ControlKind::Button, .label = "Add...", .frame = {12, 236, 96, 24}},
      {.name = "cmdRemoveBlacklist", .kind = ControlKind::Button, .label = "Remove...", .frame = {116, 236, 96, 24},
       .enabled = false},
      {.name = "frDetails", .kind = ControlKind::Frame, .label = "Blacklist details", .frame = {222, 12, 320, 248}},
      {.name = "lblDNSPath", .kind = ControlKind::Label, .label = "Lookup type:", .frame = {232, 32, 300, 16},
       .container = "frDetails"},
      {.name = "cboPath", .kind = ControlKind::Combo, .label = "Lookup type:", .frame = {232, 50, 300, 20},
       .container = "frDetails"},
      {.name = "lblPathLabel", .kind = ControlKind::Label, .label = "Zone:", .frame = {232, 76, 300, 16},
       .container = "frDetails"},
      {.name = "txtDNS", .kind = ControlKind::Text, .label = "Zone:", .frame = {232, 94, 300, 20},
       .container = "frDetails"},
      {.name = "lblRecordType", .kind = ControlKind::Label, .label = "Record type to check for:",
       .frame = {232, 120, 300, 16}, .container = "frDetails"},
      {.name = "cboType", .kind = ControlKind::Combo, .label = "Record type to check for:",
       .frame = {232, 138, 300, 20}, .container = "frDetails"},
      {.name = "lblResponse", .kind = ControlKind::Label,
       .label = "Response (%IP% can be used to show the connecting IP address):", .frame = {232, 164, 300, 16},
       .container = "frDetails"},
      {.name = "txtResponse", .kind = ControlKind::Text,
       .label = "Response (%IP% can be used to show the connecting IP address):", .frame = {232, 182, 300, 20},
       .maxLength = 128, .container = "frDetails"},
      {.name = "lblInfo", .kind = ControlKind::Label, .frame = {232, 208, 300, 44}, .container = "frDetails"},
      {.name = "cmdSave", .kind = ControlKind::Button, .label = "Save", .frame = {382, 270, 76, 24},
       .isDefault = true},
      {.name = "cmdClose", .kind = ControlKind::Button, .label = "Close", .frame = {466, 270, 76, 24},
       .isCancel = true},
  };
  Control& lstRBLs = control("lstRBLs");
  Control& cboPath = control("cboPath");
  Control& cboType = control("cboType");
  const SMTPConnectorSettings& smtp_;
  std::string server_;
  std::vector<ServiceEntry> services_;
  size_t current_ = 0;
  bool loading_ = false;
};

}  // namespace

void frmBlacklistEdit::EditLists(Ui& ui, const SMTPConnectorSettings& smtp, const std::string& server) {
  BlacklistEditForm form(smtp, server);
  form.attachUi(&ui);
  form.prepare();
  ui.ShowModal(form);
}

}  // namespace zv::console::ext
