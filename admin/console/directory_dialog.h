// frmDirSelection, the "Select Directory" dialog: a drive list (dirDrive:
// this machine's root and the installation's folder), the folder tree of
// the current path (dirDir: its parents, then its subfolders; a double
// click moves into one) and the path itself (txtPath), which may also be
// typed: OK returns the path as typed. Folders are listed on this machine,
// the machine the console administers when CurrentHost is local; for
// another host nothing is listed and the path is typed. A start path that
// cannot be found leaves the lists where they are. Cancel and the close box
// return "".
#pragma once

#include <string>

namespace zv::console {

class Ui;

class frmDirSelection {
 public:
  static std::string SelectDir(Ui& ui, const std::string& startPath, const std::string& currentHost = "");
};

}  // namespace zv::console
