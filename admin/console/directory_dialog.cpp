// The "Select Directory" dialog.
#include "admin/console/directory_dialog.h"

#include <vector>

#include "admin/console/console_utilities.h"
#include "platform/console/controls.h"
#include "platform/console/ui.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::console {
namespace {

// False both for a path that stat cannot read and for one that is not a directory.
bool isFolder(const std::string& path) {
  zv::path::DirEntry entry;
  return zv::path::stat(path, entry) && entry.isDirectory;
}

// "/a/b/" -> "/a/b"; a relative path is taken from the root.
std::string absoluteForm(const std::string& path) {
  std::string native = zv::path::toNative(path);
  if (native.empty() || native[0] != '/') native = "/" + native;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// Both paths must be without a trailing slash, as absoluteForm leaves them. The slash test after
// the prefix keeps /data/ab from counting as below /data/a.
bool below(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The dialog's form. moveTo is the one place that changes the current folder, and it keeps the
// tree, txtPath and path_ in step; the drive list, a double click and the start path all go
// through it.
class DirSelectionForm : public Form {
 public:
  DirSelectionForm(const std::string& startPath, bool listing)
      : Form("frmDirSelection", "Select Directory", kControls), start_(startPath), listing_(listing) {
    onClick("dirDrive", [this] { driveChanged(); });
    onDblClick("dirDir", [this] {
      // The row can be outside the list, so it is checked before its key is used.
      int row = dirDir.eventItem();
      if (row >= 0 && row < static_cast<int>(dirDir.rows().size())) moveTo(dirDir.rows()[row].key);
    });
    onClick("cmdOK", [this] {
      // An emptied text box falls back to the last folder shown. Without a listing path_ is never
      // set, so the result is then "".
      result_ = txtPath.text().empty() ? path_ : txtPath.text();
      Unload();
    });
    onClick("cmdCancel", [this] {
      result_.clear();
      Unload();
    });
  }

  void Load() override {
    // Without a listing the lists stay empty and disabled, and the start path is put in the box as
    // given, neither made absolute nor checked.
    if (!listing_) {
      dirDrive.setEnabled(false);
      dirDir.setEnabled(false);
      txtPath.setText(start_);
      return;
    }
    drives_.push_back("/");
    const std::string home = absoluteForm(zv::home::homeDirectory());
    // The second drive is added only when it differs from the root and exists, so drives_ holds
    // one or two entries and index 0 is the root.
    if (home != "/" && isFolder(home)) drives_.push_back(home);
    for (const std::string& drive : drives_) dirDrive.addItem(drive);
    // Keeps driveChanged from acting on index changes made by the code itself, which would move
    // the tree to the drive's root.
    loading_ = true;
    dirDrive.setListIndex(0);
    // Shown first, so the tree has content even if the start path fails.
    moveTo("/");
    // The start path and its drive; a path that cannot be found leaves the
    // lists where they are.
    if (!start_.empty() && moveTo(start_)) {
      // Index 0 is "/", which holds every path, so there is a match to begin with. The longest
      // match wins: with drives / and /opt/zv, the path /opt/zv/x selects index 1.
      int best = 0;
      for (int i = 0; i < static_cast<int>(drives_.size()); ++i)
        if (below(path_, drives_[i]) && drives_[i].size() > drives_[best].size()) best = i;
      dirDrive.setListIndex(best);
      drive_ = best;
    }
    loading_ = false;
  }

  const std::string& result() const { return result_; }

 private:
  void driveChanged() {
    if (loading_) return;
    int chosen = dirDrive.listIndex();
    // Choosing the current drive again is ignored, so the tree stays at the folder reached.
    if (chosen < 0 || chosen == drive_) return;
    const std::string& root = drives_[chosen];
    if (!isFolder(root) || !moveTo(root)) {
      ui().MsgBox("Error with device: " + zv::path::errorText(zv::path::lastError() ? zv::path::lastError() : 3),
                  MsgButtons::Ok, MsgIcon::Warning, "Error");
      // The move failed before anything was replaced; the list goes back to drive_, which changes
      // only after a successful move.
      loading_ = true;
      dirDrive.setListIndex(drive_);
      loading_ = false;
      return;
    }
    drive_ = chosen;
  }

  // The tree shows the parents of path down to it, then its subfolders.
  bool moveTo(const std::string& wanted) {
    // A copy is needed: wanted may refer to the key of a row that clearRows destroys below.
    const std::string path = zv::path::resolve(absoluteForm(wanted));
    if (!isFolder(path)) return false;
    // Cleared so that an earlier error is not taken for one of this listing; an empty folder is
    // valid, and only an empty result with error 3 fails the move.
    zv::path::setLastError(0);
    std::vector<zv::path::DirEntry> entries = zv::path::list(path);
    if (entries.empty() && zv::path::lastError() == 3) return false;
    dirDir.clearRows();
    std::string parentKey;
    std::string sofar;
    // For /a/b the chain becomes /, /a, /a/b. For / the loop does not run and the chain is the
    // root alone.
    std::vector<std::string> chain = {"/"};
    for (size_t start = 1; start < path.size();) {
      size_t end = path.find('/', start);
      sofar += "/" + path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      chain.push_back(sofar);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // parentKey trails one step behind: the root gets an empty parent, and each later folder hangs
    // below the one before it.
    for (const std::string& folder : chain) {
      auto& row = dirDir.addRow(folder, {folder == "/" ? "/" : zv::path::fileName(folder)}, parentKey);
      row.selected = folder == path;
      parentKey = folder;
    }
    for (const zv::path::DirEntry& entry : entries)
      if (entry.isDirectory) dirDir.addRow(zv::path::join(path, entry.name), {entry.name}, path);
    // Set only once the move has succeeded, so a false return leaves the path and the text box as
    // they were.
    path_ = path;
    txtPath.setText(path);
    return true;
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "dirDrive", .kind = ControlKind::Combo, .label = "Drive:", .frame = {12, 12, 280, 22}},
      {.name = "dirDir", .kind = ControlKind::Tree, .label = "Folders:", .frame = {12, 42, 280, 200},
       .columns = {"Folder"}},
      {.name = "txtPath", .kind = ControlKind::Text, .label = "Path:", .frame = {12, 250, 280, 20}},
      {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {300, 12, 76, 24}, .isDefault = true},
      {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {300, 42, 76, 24},
       .isCancel = true},
  };
  Control& dirDrive = control("dirDrive");
  Control& dirDir = control("dirDir");
  Control& txtPath = control("txtPath");

  std::string start_;
  bool listing_;
  std::vector<std::string> drives_;
  int drive_ = 0;
  bool loading_ = false;
  std::string path_;
  // Stays empty until OK fills it, so a form closed any other way gives "".
  std::string result_;
};

}  // namespace

std::string frmDirSelection::SelectDir(Ui& ui, const std::string& startPath, const std::string& currentHost) {
  DirSelectionForm form(startPath, !IsRemoteHost(currentHost));
  ui.ShowModal(form);
  return form.result();
}

}  // namespace zv::console
