// ppgMessages, the "Messages" page of a list of this machine: the custom
// subscription, unsubscription and unsubscribe error notices, each a switch
// and one of the ".TXT" files (any case) of the postoffice's annotations
// folder. What is stored is what the list connector opens: the file's name
// without ".TXT" (the connector adds it); "(default)" or a cleared box
// stores the switch 0 and no name. A stored base name, or a full name
// stored earlier, selects its entry.
#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/page_context.h"
#include "admin/lists/list_operations.h"
#include "admin/lists/pages/list_pages.h"
#include "platform/automation/automation_error.h"
#include "platform/console/ui.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

constexpr char kDefault[] = "(default)";

struct Notice {
  const char* box;
  const char* list;
  const char* statusField;
  const char* fileField;
};
constexpr Notice kNotices[3] = {
    {"chkCustomSub", "cboSubscription", "SubscribeMessageFileStatus", "SubscribeMessageFile"},
    {"chkCustomUnsub", "cboUnsubscription", "UnsubscribeMessageFileStatus", "UnsubscribeMessageFile"},
    {"chkCustomUnsubError", "cboUnsubscribeError", "RemovalMessageFileStatus", "RemovalMessageFile"},
};

bool endsWithTxt(const std::string& name) {
  return name.size() >= 4 && zv::path::upperCase(name.substr(name.size() - 4)) == ".TXT";
}

class MessagesPage : public PropertyPage {
 public:
  MessagesPage() : PropertyPage("ppgMessages", kControls, "zvhelp.chm::/creatingalist.htm") {
    for (const Notice& notice : kNotices) {
      onClick(notice.box, [this, notice] {
        if (loaded_) SetChanged();
        control(notice.list).setEnabled(control(notice.box).checked());
      });
      onClick(notice.list, [this] {
        if (loaded_) SetChanged();
      });
    }
  }

  void Initialize(PageData& data) override {
    const char* step = "Creating ZVAO";
    try {
      loaded_ = false;
      auto& context = data.as<clsPPG>();
      context_ = &context;
      postoffice_ = context.Postoffice;
      BoundObject list("ZVAOLS.List", "");
      step = "Copying data";
      SetListQuery(list, postoffice_, context.List);
      if (!zv::names::isValidComponent(postoffice_) || !zv::names::isValidComponent(context.List) ||
          list.call("GetList") == 0) {
        ui().MsgBox("Failed to load list", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      for (const Notice& notice : kNotices) {
        const bool on = list.number(notice.statusField) == 1;
        control(notice.box).setChecked(on);
        control(notice.list).setEnabled(on);
        control(notice.list).clearItems();
        control(notice.list).addItem(kDefault);
      }
      const std::string config = ListOperations::ConfigurationDirectory();
      const std::string folder = zv::path::join(
          zv::path::join(zv::path::join(zv::path::toNative(config), "postoffices"), postoffice_), "annotations");
      zv::path::DirEntry entry;
      if (config.empty() || !zv::path::stat(folder, entry) || !entry.isDirectory)
        throw automation::AutomationError(76, "ZVAdminLS", "Path not found");
      for (const zv::path::DirEntry& file : zv::path::list(zv::path::resolve(folder))) {
        if (file.isDirectory || !endsWithTxt(file.name)) continue;
        for (const Notice& notice : kNotices) control(notice.list).addItem(file.name);
      }
      for (const Notice& notice : kNotices) {
        Control& entries = control(notice.list);
        entries.setListIndex(0);
        const std::string stored = list.text(notice.fileField);
        if (stored.empty()) continue;
        int at = entries.findItem(stored);
        if (at < 0) at = entries.findItem(stored + ".TXT");
        for (int i = 1; at < 0 && i < entries.listCount(); ++i)
          if (zv::path::equalNoCase(entries.item(i), stored + ".TXT")) at = i;
        if (at > 0) entries.setListIndex(at);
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
    ReportErrors(ui(), {.prefix = "Error saving list details: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      BoundObject list("ZVAOLS.List", "");
      SetListQuery(list, postoffice_, context_->List);
      if (list.call("GetList") == 0) {
        SetChanged();
        ui().MsgBox("Could not load list:" + context_->List + " of account " + postoffice_, MsgButtons::Ok,
                    MsgIcon::Error, "Error");
        return;
      }
      std::vector<std::pair<std::string, Variant>> fields;
      for (const Notice& notice : kNotices) {
        const Control& entries = control(notice.list);
        std::string name = control(notice.box).checked() ? entries.text() : "";
        if (name == kDefault) name.clear();
        if (endsWithTxt(name)) name.resize(name.size() - 4);
        fields.push_back({notice.statusField, Variant::longValue(name.empty() ? 0 : 1)});
        fields.push_back({notice.fileField, Variant::text(name)});
      }
      list.bind("");
      if (list.call("EditList", ListEditValues(list, fields)) == 0)
        ui().MsgBox("Could not edit list.", MsgButtons::Ok, MsgIcon::Error, "Error");
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "chkCustomSub", .kind = ControlKind::Check, .label = "Use custom subscription notification message:",
       .frame = {12, 12, 340, 20}},
      {.name = "cboSubscription", .kind = ControlKind::Combo, .frame = {28, 36, 320, 20}},
      {.name = "chkCustomUnsub", .kind = ControlKind::Check,
       .label = "Use custom unsubscription notification message:", .frame = {12, 72, 340, 20}},
      {.name = "cboUnsubscription", .kind = ControlKind::Combo, .frame = {28, 96, 320, 20}},
      {.name = "chkCustomUnsubError", .kind = ControlKind::Check,
       .label = "Use custom unsubscribe error notification message:", .frame = {12, 132, 340, 20}},
      {.name = "cboUnsubscribeError", .kind = ControlKind::Combo, .frame = {28, 156, 320, 20}},
  };

  clsPPG* context_ = nullptr;
  std::string postoffice_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListMessagesPage() { return std::make_unique<MessagesPage>(); }

}  // namespace zv::console::ext
