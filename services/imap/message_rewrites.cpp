// Rewriting header lines of the current message file.
#include "services/imap/message_rewrites.h"

#include <cstring>
#include <string>

#include "platform/paths.h"
#include "services/imap/session_context.h"
#include "store/api/message_headers.h"

namespace zv::imap {

namespace {

// Empty for a name that is not a plain file of the folder.
std::string currentMessagePath(const Session& session) {
  const char* name = session.command.CurrentMessageFile;
  if (!name[0] || name[0] == '.' || std::strchr(name, '/') || std::strchr(name, '\\') || session.selection.FolderIndex.FolderPath.empty())
    return {};
  return zv::path::resolve(zv::path::join(session.selection.FolderIndex.FolderPath, name));
}

}  // namespace

int UpdateReadHeader(Session& session) {
  const std::string path = currentMessagePath(session);
  if (path.empty()) return 1;
  const std::string value = std::to_string(session.command.CurrentMessage.SeenFlag);
  zv::store::SetMessageHeader(path.c_str(), "X-Read", value.c_str());
  return 1;
}

int SetPrivateHeader(Session& session, const char* name, const char* value) {
  const std::string path = currentMessagePath(session);
  if (path.empty() || !name) return 1;
  const std::string header = std::string("X-ZV-") + name;
  return zv::store::SetMessageHeader(path.c_str(), header.c_str(), value ? value : "");
}

}  // namespace zv::imap
