// Snap-in and node-type registrations.
#include "tools/common/console_registrations.h"

#include "platform/paths.h"
#include "tools/common/tool_registry.h"

namespace zv::tools {

namespace {
// Removes snap-in and node-type keys from the leaves upwards, because a key that still has subkeys
// cannot be deleted. Removing a snap-in can first remove the node types listed under it, each
// through removeNodeTypeRegistration. Most deletion results are ignored, so a missing key does not
// stop the rest.
constexpr char kConsoleKey[] = "SOFTWARE\\Zelvane\\Console";
// A loop that deletes the first subkey stops once the deletion fails; this
// bounds it should the store keep answering with new names.
constexpr int kMaxNodeTypes = 10000;
}  // namespace

std::string consoleSnapInsKey() { return std::string(kConsoleKey) + "\\SnapIns"; }
std::string consoleNodeTypesKey() { return std::string(kConsoleKey) + "\\NodeTypes"; }

void removeNodeTypeRegistration(const std::string& nodeTypeId) {
  // With an empty id the paths below would no longer name a single node type.
  if (nodeTypeId.empty()) return;
  std::string nodeType = consoleNodeTypesKey() + "\\" + nodeTypeId;
  for (const char* kind : {"NameSpace", "Task", "ContextMenu", "PropertySheet"})
    deleteLocalKey(nodeType + "\\Extensions", kind);
  deleteLocalKey(nodeType, "Extensions");
  deleteLocalKey(nodeType, "DynamicExtensions");
  deleteLocalKey(consoleNodeTypesKey(), nodeTypeId);
}

void removeSnapInRegistration(const std::string& classId, bool withNodeTypes) {
  if (classId.empty()) return;
  std::string snapIn = consoleSnapInsKey() + "\\" + classId;
  if (withNodeTypes) {
    std::string nodeTypes = snapIn + "\\NodeTypes";
    for (int i = 0; i < kMaxNodeTypes; ++i) {
      // Listed anew on each pass, since the deletion below takes the first name away.
      std::vector<std::string> left = localSubkeys(nodeTypes);
      if (left.empty()) break;
      removeNodeTypeRegistration(left.front());
      deleteLocalValue(nodeTypes, "");
      if (deleteLocalKey(nodeTypes, left.front()) != 0) break;  // the same name would come back
    }
  }
  // If node types remain, NodeTypes stays, and with it the snap-in's own key below.
  for (const char* part : {"NodeTypes", "Extension", "StandAlone"}) deleteLocalKey(snapIn, part);
  deleteLocalKey(consoleSnapInsKey(), classId);
}

void checkRuntimeRegistration(const std::function<void(const std::string&)>& log, const std::string& progId,
                              const std::string& libraryName) {
  std::string library = readClassesRootString(progId, "Library");
  // No registered library and a registered file that is gone give the same message.
  if (library.empty() || !zv::path::exists(library)) log(libraryName + " not registered correctly");
}

}  // namespace zv::tools
