// frmTextFile: one filter file of this machine, edited and saved whole.
#include "admin/filtering/editors/text_file_editor.h"

#include "platform/console/controls.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::filtering::editors {
namespace {

using namespace zv::console;

// Lines end with CRLF as the file's readers expect; either end is accepted.
std::string withCrlf(const std::string& text) {
  // Only a bare LF gets a CR in front: "a\nb\r\nc" becomes "a\r\nb\r\nc". Text that already has
  // CRLF ends passes through unchanged, so saving a file again does not add further CRs.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

class TextFileForm : public Form {
 public:
  TextFileForm(std::string path, const std::string& name)
      : Form("frmTextFile", name + " - Text Editor", kControls), path_(std::move(path)) {
    onClick("cmdSave", [this] {
      // After a failed write the form stays open, so the typed text is still there for another
      // try.
      if (!zv::path::writeFileAtomic(path_, withCrlf(txtText.text()))) {
        ui().MsgBox("Unable to save " + path_ + ": " + zv::path::errorText(zv::path::lastError()), MsgButtons::Ok,
                    MsgIcon::Error, "Error");
        return;
      }
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  Control& txtText = control("txtText");

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "txtText", .kind = ControlKind::Text, .frame = {8, 8, 480, 320}, .multiLine = true},
      {.name = "cmdSave", .kind = ControlKind::Button, .label = "&Save", .frame = {324, 336, 76, 24},
       .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {408, 336, 76, 24},
       .isCancel = true},
  };
  std::string path_;
};

}  // namespace

void EditFilterFile(Ui& ui, const std::string& folder, const std::string& fileName) {
  const std::string root = zv::path::resolve(folder);
  const std::string path = zv::path::resolve(zv::path::join(root, fileName));
  // Both paths were resolved before the parent is compared with root, so the two sides have the
  // same form. Nothing has been read from the file yet.
  if (folder.empty() || !zv::names::isValidComponent(fileName) || zv::path::parent(path) != root) {
    ui.MsgBox("The file " + fileName + " is not a file of the folder " + folder + ".", MsgButtons::Ok,
              MsgIcon::Error, "Error");
    return;
  }
  std::string content;
  zv::path::DirEntry entry;
  if (zv::path::stat(path, entry)) {
    // Only a missing file opens as empty text. One that exists but cannot be read stops here,
    // because an empty form saved over it would replace its content.
    if (entry.isDirectory || !zv::path::readFile(path, content)) {
      ui.MsgBox("Unable to open " + path, MsgButtons::Ok, MsgIcon::Error, "Error");
      return;
    }
  }
  TextFileForm form(path, zv::path::fileName(path));
  form.attachUi(&ui);
  // The text is set before ShowModal, which shows the form to the user.
  form.txtText.setText(content);
  ui.ShowModal(form);
}

}  // namespace zv::filtering::editors
