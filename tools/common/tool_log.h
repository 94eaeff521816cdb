// A tool's log: a text file in the installation's log folder, one line per
// message ("<general date> TAB <text>" ended by CR LF), only ever appended;
// deleting it begins a new log. Writing never fails towards the caller: a
// line that cannot be written is lost.
//
// The log is never written through a link: the log folder and the file are
// opened as they are (platform/no_follow.h), and a file with a second name
// is not written to.
//
// Secrets the tool handles (passwords given to it) are registered with the
// log, and every occurrence of one in a line is written as "********", so
// no password reaches a log line whoever built the line.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/no_follow.h"

namespace zv::tools {

class ToolLog {
 public:
  // fileName: "ZVInstall.Log"; the folder is the installation's log folder
  // unless one is given.
  explicit ToolLog(std::string fileName, std::string folder = "");

  const std::string& path() const { return path_; }
  void write(std::string_view text);
  void remove();
  // The whole log ("" when it cannot be read).
  std::string read() const;

  void addSecret(std::string_view secret);
  // text with the registered secrets masked.
  std::string masked(std::string_view text) const;

 private:
  zv::nofollow::Folder openFolder(bool create) const;

  std::string path_;
  mutable std::mutex mutex_;
  std::vector<std::string> secrets_;
};

}  // namespace zv::tools
