// ppgListHeader and ppgListFooter, the "Header" and "Footer" pages of a list
// of this machine: the switch of the list's header (footer), the plain text
// and HTML previews of <list>-HEADER.TXT and .HTM (-FOOTER) of the
// postoffice's annotations folder, shown as text, and "Edit..." for each.
// An apply writes the page's switch and both annotation names
// (<list>-HEADER, <list>-FOOTER), every other field as GetList gave it.
//
// "Edit..." opens the file in the annotation editor, a form standing in for
// Notepad: the file's text (empty for a file not made yet), saved whole on
// "Save" (a missing file is made). The list and postoffice names must be
// plain names and the file resolves inside the annotations folder. Before a
// new list is added the previews are empty and "Edit..." is inactive.
#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/page_context.h"
#include "admin/lists/list_operations.h"
#include "admin/lists/pages/list_pages.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

// <config>/postoffices/<postoffice>/annotations on this machine; "" when a
// name is refused or no configuration directory is set.
std::string annotationFolder(const std::string& postoffice) {
  const std::string config = ListOperations::ConfigurationDirectory();
  if (config.empty() || !zv::names::isValidComponent(postoffice)) return {};
  return zv::path::join(zv::path::join(zv::path::join(zv::path::toNative(config), "postoffices"), postoffice),
                        "annotations");
}

class AnnotationEditor : public Form {
 public:
  AnnotationEditor(std::string path, const std::string& name, std::string text)
      : Form("frmAnnotationEditor", name, kControls), path_(std::move(path)) {
    txtEdit.setText(std::move(text));
    onClick("cmdSave", [this] { save(); });
    onClick("cmdCancel", [this] { Unload(); });
  }

 private:
  void save() {
    const std::string folder = zv::path::parent(path_);
    if (!zv::path::createDirectories(folder) || !zv::path::writeFileAtomic(path_, txtEdit.text())) {
      ui().MsgBox("Could not save " + zv::path::fileName(path_) + ": " + zv::path::errorText(zv::path::lastError()),
                  MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
    Unload();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtEdit", .kind = ControlKind::Text, .frame = {8, 8, 480, 300}, .multiLine = true},
      {.name = "cmdSave", .kind = ControlKind::Button, .label = "Save", .frame = {324, 316, 80, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {408, 316, 80, 24},
       .isCancel = true},
  };

  Control& txtEdit = control("txtEdit");
  std::string path_;
};

struct AnnotationKind {
  const char* pageClass;
  const char* box;
  const char* caption;
  const char* statusField;
  const char* suffix;  // "-HEADER"
  const char* heading;
};

const AnnotationKind kHeader{"ppgListHeader", "chkHeader", "Attach header", "HeaderAnnotationStatus", "-HEADER",
                             "The following substitutions are available for the header. Entering these strings into "
                             "the header will cause them to be replaced with the appropriate string."};
const AnnotationKind kFooter{"ppgListFooter", "chkFooter", "Attach footer", "FooterAnnotationStatus", "-FOOTER",
                             "The following substitutions are available for the footer. Entering these strings into "
                             "the footer will cause them to be replaced with the appropriate string."};

std::vector<ControlSpec> annotationControls(const AnnotationKind& kind) {
  return {
      {.name = kind.box, .kind = ControlKind::Check, .label = kind.caption, .frame = {12, 12, 200, 20}},
      {.name = "txtText", .kind = ControlKind::Text, .label = "Preview for plain text messages:",
       .frame = {12, 56, 260, 80}, .multiLine = true, .locked = true},
      {.name = "cmdText", .kind = ControlKind::Button, .label = "Edit...", .frame = {280, 56, 80, 24}},
      {.name = "txtHTML", .kind = ControlKind::Text, .label = "Preview for HTML messages:", .frame = {12, 164, 260, 80},
       .multiLine = true, .locked = true},
      {.name = "cmdHTML", .kind = ControlKind::Button, .label = "Edit...", .frame = {280, 164, 80, 24}},
      {.name = "lblSubstitutions", .kind = ControlKind::Label, .label = kind.heading, .frame = {12, 252, 348, 32}},
      {.name = "lblPostoffice", .kind = ControlKind::Label, .label = "[ZV_POSTOFFICE] - The postoffice name",
       .frame = {12, 288, 348, 16}},
      {.name = "lblList", .kind = ControlKind::Label, .label = "[ZV_LIST] - The list name", .frame = {12, 306, 348, 16}},
      {.name = "lblListAddress", .kind = ControlKind::Label, .label = "[ZV_LISTADDRESS] - The email address of the list",
       .frame = {12, 324, 348, 16}},
      {.name = "lblMember", .kind = ControlKind::Label,
       .label = "[ZV_MEMBER_EMAIL] - The email address of the member", .frame = {12, 342, 348, 16}},
  };
}

class AnnotationPage : public PropertyPage {
 public:
  explicit AnnotationPage(const AnnotationKind& kind)
      : PropertyPage(kind.pageClass, annotationControls(kind), "zvhelp.chm::/creatingalist.htm"),
        kind_(kind),
        box_(control(kind.box)) {
    onClick(kind.box, [this] {
      follow();
      if (loaded_) SetChanged();
    });
    onClick("cmdText", [this] { edit(".TXT"); });
    onClick("cmdHTML", [this] { edit(".HTM"); });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      context_ = &data.as<clsPPG>();
      listName_ = context_->List;
      postoffice_ = context_->Postoffice;
      server_ = context_->Domain;
      if (!listName_.empty()) {
        BoundObject list("ZVAOLS.List", server_);
        SetListQuery(list, postoffice_, listName_);
        if (!zv::names::isValidComponent(listName_) || list.call("GetList") == 0) {
          ui().MsgBox("Failed to load list");
          return;
        }
        box_.setChecked(list.number(kind_.statusField) == 1);
      }
      follow();
      ListOperations operations(ui());
      txtText.setText(listName_.empty() ? "" : operations.GetAnnotation(postoffice_, listName_ + kind_.suffix + ".TXT"));
      txtHTML.setText(listName_.empty() ? "" : operations.GetAnnotation(postoffice_, listName_ + kind_.suffix + ".HTM"));
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    if (!loaded_) return;
    ReportErrors(ui(), {.prefix = "Error saving list details: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      const std::string name = context_->List;
      BoundObject list("ZVAOLS.List", server_);
      SetListQuery(list, postoffice_, name);
      if (!zv::names::isValidComponent(name) || list.call("GetList") == 0) {
        SetChanged();
        ui().MsgBox("Could not load list:" + name + " of account " + postoffice_);
        return;
      }
      const std::string stored = list.text("ListName");
      list.bind(server_);
      const int32_t edited = list.call(
          "EditList", ListEditValues(list, {{kind_.statusField, Variant::longValue(box_.checked() ? 1 : 0)},
                                            {"HeaderAnnotation", Variant::text(stored + "-HEADER")},
                                            {"FooterAnnotation", Variant::text(stored + "-FOOTER")}}));
      if (edited == 0) ui().MsgBox("Could not edit list.", MsgButtons::Ok, MsgIcon::Error, "Error");
    });
  }

 private:
  void follow() {
    const bool on = box_.checked() && !listName_.empty();
    cmdText.setEnabled(on);
    cmdHTML.setEnabled(on);
  }

  void edit(const char* extension) {
    const std::string folder = annotationFolder(postoffice_);
    const std::string file = listName_ + kind_.suffix + extension;
    if (folder.empty() || listName_.empty() || !zv::names::isValidComponent(file)) return;
    const std::string path = zv::path::join(zv::path::resolve(folder), file);
    std::string text;
    zv::path::DirEntry entry;
    if (zv::path::stat(path, entry) && !entry.isDirectory) zv::path::readFile(zv::path::resolve(path), text);
    AnnotationEditor editor(zv::path::resolve(path), file, text);
    ui().ShowModal(editor);
  }

  const AnnotationKind& kind_;
  Control& box_;
  Control& txtText = control("txtText");
  Control& txtHTML = control("txtHTML");
  Control& cmdText = control("cmdText");
  Control& cmdHTML = control("cmdHTML");
  clsPPG* context_ = nullptr;
  std::string listName_, postoffice_, server_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListHeaderPage() { return std::make_unique<AnnotationPage>(kHeader); }
std::unique_ptr<PropertyPage> MakeListFooterPage() { return std::make_unique<AnnotationPage>(kFooter); }

}  // namespace zv::console::ext
