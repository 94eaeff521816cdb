// ppgGroup, the General tab of a group's sheet: the name, the disabled
// flag and the group's Internet addresses (address maps to
// "[SF:<postoffice>/<group>]"). On the Groups node's sheet the first apply
// adds the group; a rename edits the record, maps the addresses to the new
// name and moves the members. frmGroupMember ("Add Member to Group") adds
// one Internet address, or mailboxes of the postoffice, as members.
//
// A record the provider refuses stops the apply with a message before any
// map or member is written or moved: they never point at a name the group
// record does not carry.
#include <algorithm>

#include "admin/console/error_report.h"
#include "admin/console/import_members_dialog.h"
#include "admin/console/operation_support.h"
#include "admin/snapin/console_dialogs.h"
#include "admin/snapin/console_page.h"
#include "admin/snapin/property_pages.h"
#include "platform/automation/variant.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

using automation::Variant;

void setGroupQuery(BoundObject& group, const std::string& postoffice, const std::string& name) {
  group.setText("GroupFile", "");
  group.setText("GroupName", name);
  group.setNumber("GroupStatus", -1);
  group.setText("Postoffice", postoffice);
  group.setText("RecipientAddress", "");
}

void setMapQuery(BoundObject& map, const std::string& account, const std::string& destination) {
  map.setText("Account", account);
  map.setText("DestinationAddress", destination);
  map.setText("Scope", "");
  map.setText("SourceAddress", "");
}

// modConfig.GroupExists and modConfig.IsTargetMapped, on CurrentHost.
bool groupExists(const std::string& host, const std::string& postoffice, const std::string& name) {
  BoundObject group("ZVAOPO.Group", host);
  setGroupQuery(group, postoffice, name);
  return group.call("GetGroup") != 0;
}

bool isTargetMapped(const std::string& host, const std::string& postoffice, const std::string& name) {
  BoundObject map("ZVAOAM.AddressMap", host);
  setMapQuery(map, "", SFAddressOf(postoffice, name));
  map.setNumber("Status", -1);
  return map.call("GetAddressMap") != 0;
}

bool differsBeyondCase(const std::string& a, const std::string& b) {
  return zv::path::upperCase(a) != zv::path::upperCase(b);
}

class ppgGroup : public ConsolePage {
 public:
  explicit ppgGroup(Zelvane& console) : ConsolePage(console, "ppgGroup", kControls, "zvhelp.chm::/creatingagroup.htm") {
    onChange("txtGroup", [this] { edited(); });
    onClick("chkDisabled", [this] { edited(); });
    onClick("lstMappings", [this] { cmdRemove.setEnabled(lstMappings.listIndex() >= 0); });
    onClick("cmdAddMapping", [this] { addMapping(); });
    onClick("cmdRemove", [this] {
      const int selected = lstMappings.listIndex();
      if (selected >= 0) {
        lstMappings.removeItem(selected);
        markChanged();
      }
      cmdRemove.setEnabled(false);
    });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading group details:", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      auto& context = data.as<PageContextDictionary>();
      currentName_ = context["item"];
      postoffice_ = context["postoffice"];
      host_ = context["host"];
      nameOrStatusEdited_ = false;
      if (!currentName_.empty()) {
        BoundObject group("ZVAOPO.Group", host_);
        setGroupQuery(group, postoffice_, currentName_);
        if (group.call("GetGroup") == 0) {
          ui().MsgBox("Failed to load group", MsgButtons::Ok, MsgIcon::Error, "Error");
          return;
        }
        txtGroup.setText(currentName_);
        chkDisabled.setChecked(group.number("GroupStatus") != 1);
        BoundObject map("ZVAOAM.AddressMap", host_);
        setMapQuery(map, postoffice_, target());
        if (map.call("GetAddressMap") == 0) {
          ui().MsgBox("Could not get any external address maps for the group " + currentName_, MsgButtons::Ok,
                      MsgIcon::Error, "Error");
          return;
        }
        LoadAddresses();
      } else {
        isNew_ = true;
        chkDisabled.setChecked(false);
      }
      loaded_ = true;
      txtGroup.setFocus();
    });
  }

  void ApplyChanges() override {
    ReportErrors(ui(), {.prefix = "Error:PropertyPage_ApplyChanges: "}, [&] {
      const std::string name = txtGroup.text();
      if (name.empty()) return refuse("You need to enter a group name.", MsgIcon::Warning, "Error", &txtGroup);
      // The name also names the group's files.
      if (!HasOnlyNameCharacters(name) || !zv::names::isValidComponent(name))
        return refuse("Not a valid group name.", MsgIcon::Warning, "Error", &txtGroup);
      if (lstMappings.listCount() == 0)
        return refuse("You need to add at least one external address for this group.", MsgIcon::Warning, "Error",
                      &cmdAddMapping);
      const int32_t status = chkDisabled.checked() ? 0 : 1;
      const std::string& current = snapIn().CurrentHost;
      ModMain main = operations();
      BoundObject group("ZVAOPO.Group", host_);
      group.setText("GroupFile", "");
      group.setText("GroupName", name);
      group.setNumber("GroupStatus", status);
      group.setText("Postoffice", postoffice_);
      group.setText("RecipientAddress", SFAddressOf(postoffice_, name));

      if (isNew_) {
        group.bind(host_);
        group.setNumber("GroupStatus", 1);
        if (groupExists(current, postoffice_, name))
          return refuse("The group name already exists. Please choose another.", MsgIcon::Warning, "Error",
                        &txtGroup);
        if (isTargetMapped(current, postoffice_, name))
          return refuse(
              "The group name is already in use for either a mailbox or another group. Please choose another.",
              MsgIcon::Warning, "Error", &txtGroup);
        if (group.call("AddGroup") == 0)
          return refuse("Failed to create group", MsgIcon::Error, "Error", &txtGroup);
        const std::string added = group.text("GroupName");
        for (int i = 0; i < lstMappings.listCount(); ++i)
          main.AddAddressMapping("SF", lstMappings.item(i), postoffice_, added);
        currentName_ = added;
        isNew_ = false;
        if (ScopeItem* node = sheet().scopeItem()) node->PropertyChanged("newgroup");
      } else {
        const bool renamed = differsBeyondCase(name, currentName_);
        if (renamed) {
          group.bind(host_);
          setGroupQuery(group, postoffice_, name);
          if (group.call("GetGroup") == 1)
            return refuse("The new group name already exists. Please choose another.", MsgIcon::Warning, "Error");
        }
        group.bind(host_);
        setGroupQuery(group, postoffice_, currentName_);
        group.call("GetGroup");
        const int32_t edited =
            group.call("EditGroup", {Variant::text(SFAddressOf(postoffice_, name)), Variant::text(postoffice_),
                                     Variant::text(name), Variant::text(group.text("GroupFile")),
                                     Variant::longValue(status)});
        if (edited == 0) return refuse("Failed to save group", MsgIcon::Error, "Error", &txtGroup);
        main.RemoveAddressMapsForTarget(target(), postoffice_);
        const std::string saved = group.text("GroupName");
        for (int i = 0; i < lstMappings.listCount(); ++i)
          main.AddAddressMapping("SF", lstMappings.item(i), postoffice_, saved);
        if (renamed) {
          try {
            main.MoveGroupMembers(postoffice_, host_, currentName_, name);
          } catch (const std::exception&) {
          }
        }
        currentName_ = name;
      }

      if (nameOrStatusEdited_) {
        nameOrStatusEdited_ = false;
        if (!sheet().listItems().empty()) sheet().listItems().front()->PropertyChanged("newgroup");
        if (ScopeItem* node = sheet().scopeItem()) node->PropertyChanged("newgroup");
      }
    });
  }

  // The group's Internet addresses, bare, in the store's order.
  void LoadAddresses() {
    BoundObject map("ZVAOAM.AddressMap", host_);
    setMapQuery(map, postoffice_, target());
    for (int32_t found = map.call("FindFirstAddressMap"); found == 1; found = map.call("FindNextAddressMap")) {
      lstMappings.addItem(GetSMTPAddress(map.text("SourceAddress")));
      setMapQuery(map, postoffice_, target());
    }
  }

 private:
  std::string target() const { return SFAddressOf(postoffice_, currentName_); }

  void edited() {
    nameOrStatusEdited_ = true;
    markChanged();
  }

  void addMapping() {
    const std::string address = frmMapping::AddMapping(snapIn(), postoffice_, host_);
    if (address.empty()) return;
    std::string account, destination;
    if (operations().GetAddressMapping(address, account, destination)) {
      ui().MsgBox("The email address you wish to add is already being used in postoffice " + account +
                  " (mapped to: " + destination + ").");
      return;
    }
    lstMappings.addItem(address);
    markChanged();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label1", .kind = ControlKind::Label, .label = "Group Name:", .frame = {12, 14, 100, 16}},
      {.name = "txtGroup", .kind = ControlKind::Text, .frame = {116, 12, 220, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "chkDisabled", .kind = ControlKind::Check, .label = "Group is disabled", .frame = {12, 40, 220, 20}},
      {.name = "Label2", .kind = ControlKind::Label,
       .label = "To email this group, use one of the email addresses below:", .frame = {12, 72, 324, 16}},
      {.name = "lstMappings", .kind = ControlKind::List, .frame = {12, 92, 324, 180}},
      {.name = "cmdAddMapping", .kind = ControlKind::Button, .label = "Add Email...", .frame = {164, 280, 84, 24}},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {252, 280, 84, 24},
       .enabled = false},
  };

  Control& txtGroup = control("txtGroup");
  Control& chkDisabled = control("chkDisabled");
  Control& lstMappings = control("lstMappings");
  Control& cmdAddMapping = control("cmdAddMapping");
  Control& cmdRemove = control("cmdRemove");

  std::string currentName_, postoffice_, host_;
  bool isNew_ = false;
  bool nameOrStatusEdited_ = false;
};

// frmGroupMember: compact, one Internet address typed; expanded ("Advanced..."),
// mailboxes of the postoffice moved to the right-hand list and added on OK.
class GroupMemberForm : public Form {
 public:
  GroupMemberForm(std::string postoffice, std::string group, std::string host)
      : Form("frmGroupMember", "Add Member to Group", kControls),
        postoffice_(std::move(postoffice)),
        group_(std::move(group)),
        host_(std::move(host)) {
    onClick("cmdAdvanced", [this] { setExpanded(!expanded_); });
    onClick("cmdAdd", [this] { moveSelected(lstMailboxes, lstAddresses); });
    onClick("cmdRemove", [this] { moveSelected(lstAddresses, lstMailboxes); });
    onClick("cmdOK", [this] { ok(); });
    onClick("cmdCancel", [this] {
      result.clear();
      refresh = false;
      Unload();
    });
  }
  void Load() override {
    IsTabKeyPressed();
    setExpanded(false);
  }

  std::string result;
  bool refresh = false;

 private:
  void setExpanded(bool on) {
    expanded_ = on;
    txtAddress.setEnabled(!on);
    for (const char* name : {"Label1", "lstMailboxes", "cmdAdd", "cmdRemove", "Label3", "lstAddresses"})
      control(name).setVisible(on);
    cmdAdvanced.setCaption(on ? "Simple..." : "Advanced...");
    if (!on) return;
    std::vector<std::string> names;
    BoundObject box("ZVAOPO.Mailbox", host_);
    operations::setMailboxQuery(box, postoffice_, "");
    for (int32_t found = box.call("FindFirstMailbox"); found == 1; found = box.call("FindNextMailbox")) {
      names.push_back(box.text("Mailbox"));
      operations::setMailboxQuery(box, postoffice_, "");
    }
    fillSorted(lstMailboxes, std::move(names));
  }

  // The list's entries in the order a sorted list box keeps them.
  static void fillSorted(Control& list, std::vector<std::string> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
      return zv::path::upperCase(a) < zv::path::upperCase(b);
    });
    list.clearItems();
    for (auto& entry : entries) list.addItem(std::move(entry));
  }

  static void moveSelected(Control& from, Control& to) {
    std::vector<int> chosen;
    for (int i = 0; i < from.listCount(); ++i)
      if (from.itemSelected(i)) chosen.push_back(i);
    if (chosen.size() < 2) {
      const int current = chosen.size() == 1 ? chosen.front() : from.listIndex();
      if (current < 0) return;
      chosen = {current};
    }
    std::vector<std::string> target;
    for (int i = 0; i < to.listCount(); ++i) target.push_back(to.item(i));
    std::vector<std::string> rest;
    for (int i = 0; i < from.listCount(); ++i) {
      if (std::find(chosen.begin(), chosen.end(), i) != chosen.end())
        target.push_back(from.item(i));
      else
        rest.push_back(from.item(i));
    }
    fillSorted(to, std::move(target));
    fillSorted(from, std::move(rest));
  }

  void ok() {
    if (!expanded_) {
      const std::string address = txtAddress.text();
      const char* problem = address.empty()                 ? "You need to enter an address."
                            : !IsValidEmailAddress(address) ? "Not a valid email address."
                                                            : nullptr;
      if (problem) {
        ui().MsgBox(problem, MsgButtons::Ok, MsgIcon::Warning, "Warning");
        txtAddress.setFocus();
        return;
      }
      result = SMTPAddressOf(address);
      Unload();
      return;
    }
    if (lstAddresses.listCount() == 0) {
      ui().MsgBox("No addresses selected.", MsgButtons::Ok, MsgIcon::Warning, "Warning");
      return;
    }
    ModMain main(ui(), host_);
    for (int i = 0; i < lstAddresses.listCount(); ++i)
      main.AddGroupMember(SFAddressOf(postoffice_, lstAddresses.item(i)), group_, postoffice_);
    refresh = true;
    result.clear();
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "Label2", .kind = ControlKind::Label, .label = "Enter e-mail address of new group member:",
       .frame = {12, 12, 300, 16}},
      {.name = "txtAddress", .kind = ControlKind::Text, .frame = {12, 32, 300, 20}, .keys = KeyFilter::NoSpaces},
      {.name = "cmdAdvanced", .kind = ControlKind::Button, .label = "Advanced...", .frame = {12, 64, 90, 24}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {152, 64, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {236, 64, 76, 24},
       .isCancel = true},
      {.name = "Label1", .kind = ControlKind::Label, .label = "Mailboxes in postoffice:", .frame = {12, 100, 130, 16},
       .visible = false},
      {.name = "lstMailboxes", .kind = ControlKind::List, .frame = {12, 120, 130, 240}, .visible = false,
       .multiSelect = true},
      {.name = "cmdAdd", .kind = ControlKind::Button, .label = ">>", .frame = {148, 180, 28, 24}, .visible = false},
      {.name = "cmdRemove", .kind = ControlKind::Button, .label = "<<", .frame = {148, 212, 28, 24},
       .visible = false},
      {.name = "Label3", .kind = ControlKind::Label, .label = "Mailboxes to add:", .frame = {182, 100, 130, 16},
       .visible = false},
      {.name = "lstAddresses", .kind = ControlKind::List, .frame = {182, 120, 130, 240}, .visible = false,
       .multiSelect = true},
  };

  Control& txtAddress = control("txtAddress");
  Control& cmdAdvanced = control("cmdAdvanced");
  Control& lstMailboxes = control("lstMailboxes");
  Control& lstAddresses = control("lstAddresses");

  std::string postoffice_, group_, host_;
  bool expanded_ = false;
};

}  // namespace

ZV_CONSOLE_PAGE(ppgGroup);

void frmImportMembers::ImportMembers(Zelvane& console, const std::string& group, const std::string& postoffice) {
  ImportMembersOptions options;
  options.import = [&](const std::string& file, int16_t column, const std::string& separator, bool ignoreFirst) {
    return console.operations().ImportGroupMembers(file, group, postoffice, column, separator, ignoreFirst);
  };
  ShowImportMembers(console.ui(), options);
}

std::string frmGroupMember::GetAddress(Zelvane& console, const std::string& postoffice, const std::string& group,
                                       bool& refresh) {
  GroupMemberForm form(postoffice, group, console.CurrentHost);
  console.ui().ShowModal(form);
  refresh = form.refresh;
  return form.result;
}

}  // namespace zv::console
