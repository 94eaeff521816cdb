// Snap-in registrations and libraries.
#include "platform/console/snapin_catalog.h"

#include "platform/automation/object_factory.h"
#include "platform/console/errors.h"
#include "platform/loader.h"
#include "platform/registry.h"

namespace zv::console {
namespace {

using zv::reg::Hive;

// Turns registry entries under kConsoleKey into live snap-ins, and writes those entries when a
// library registers. registerLibrary calls a library's DllRegisterServer, which for a library
// using the export macro ends in registerSnapIns; later consoleGuid picks the console, create
// loads its library and makes the object, and extensionsOf lists what is attached to a node type.
// A GUID goes into a key path only after isGuidText has accepted it, so a backslash in the text
// can't change which key is meant.
std::string snapInKey(std::string_view guid) { return std::string(kConsoleKey) + "\\SnapIns\\" + std::string(guid); }

std::string extensionKey(std::string_view nodeTypeGuid, ExtensionKind kind) {
  return std::string(kConsoleKey) + "\\NodeTypes\\" + std::string(nodeTypeGuid) + "\\Extensions\\" +
         extensionKindName(kind);
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool isGuidText(std::string_view text) {
  // 38 characters are two braces around 36 of text. The length is tested first, since front and
  // back need a non-empty view and the loop reads up to index 36.
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // Groups of 8, 4, 4, 4 and 12 digits start at index 1, so the dashes fall at 1 + 8 = 9, then
    // at 14, 19 and 24.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? text[i] != '-' : !isHex(text[i])) return false;
  }
  return true;
}

const char* extensionKindName(ExtensionKind kind) {
  switch (kind) {
    case ExtensionKind::NameSpace: return "NameSpace";
    case ExtensionKind::PropertySheet: return "PropertySheet";
    case ExtensionKind::ContextMenu: return "ContextMenu";
  }
  return "NameSpace";
}

std::string RegisteredSnapIns::consoleGuid() {
  // The configured console wins if its text is a GUID; whether it is registered shows only later,
  // in create.
  if (auto named = zv::reg::getString(Hive::LocalMachine, kConsoleKey, "Console"); named && isGuidText(*named))
    return *named;
  // Otherwise the first subkey listed whose Standalone is 1 is taken. A missing value counts as 0,
  // and with no match the result is empty.
  for (const auto& guid : zv::reg::subkeys(Hive::LocalMachine, std::string(kConsoleKey) + "\\SnapIns"))
    if (isGuidText(guid) && zv::reg::getDword(Hive::LocalMachine, snapInKey(guid), "Standalone").value_or(0) == 1)
      return guid;
  return {};
}

std::unique_ptr<SnapIn> RegisteredSnapIns::create(std::string_view guid, std::string& why) {
  if (!isGuidText(guid)) {
    why = "not a GUID";
    return nullptr;
  }
  auto library = zv::reg::getString(Hive::LocalMachine, snapInKey(guid), "Library");
  if (!library || library->empty()) {
    why = "it is not registered";
    return nullptr;
  }
  zv::loader::LibraryHandle handle = zv::loader::load(*library);
  if (!handle) {
    why = "its library " + *library + " does not load: " + zv::loader::lastErrorText();
    return nullptr;
  }
  auto version = reinterpret_cast<int32_t (*)()>(zv::loader::symbol(handle, kModelVersionExport));
  auto factory = reinterpret_cast<SnapInFactory>(zv::loader::symbol(handle, kSnapInFactoryExport));
  if (!version || !factory) {
    why = "its library " + *library + " is not a snap-in library";
    return nullptr;
  }
  // The version must match before the factory runs, since the object it returns has the class
  // layout of the library's own headers.
  if (version() != kConsoleModelVersion) {
    why = "its library " + *library + " was built for another host";
    return nullptr;
  }
  // The library stays loaded for the life of the process, as its objects may.
  std::string text(guid);
  // The view need not end in a null character, so the factory gets a string copy. Ownership of the
  // new object passes to the unique_ptr.
  std::unique_ptr<SnapIn> made(factory(text.c_str()));
  if (!made) why = "its library " + *library + " does not make it";
  return made;
}

std::vector<std::string> RegisteredSnapIns::extensionsOf(std::string_view nodeTypeGuid, ExtensionKind kind) {
  std::vector<std::string> out;
  if (!isGuidText(nodeTypeGuid)) return out;
  // The value's name is the extension's GUID; its data, the display name, is not needed.
  for (const auto& value : zv::reg::values(Hive::LocalMachine, extensionKey(nodeTypeGuid, kind)))
    if (isGuidText(value.name)) out.push_back(value.name);
  return out;
}

int32_t registerSnapIns(const SnapInInfo* infos, size_t count, SnapInFactory factory, const void* inLibrary) {
  constexpr int32_t kFailed = static_cast<int32_t>(0x80040201);
  std::string library = zv::automation::libraryPathOf(inLibrary);
  if (library.empty()) return kFailed;
  for (size_t i = 0; i < count; ++i) {
    const SnapInInfo& info = infos[i];
    if (!isGuidText(info.guid)) return kFailed;
    std::string key = snapInKey(info.guid);
    // The old key goes first, so values of an earlier registration don't linger.
    zv::reg::deleteKey(Hive::LocalMachine, key);
    bool ok = zv::reg::setString(Hive::LocalMachine, key, "Name", info.name) &&
              zv::reg::setString(Hive::LocalMachine, key, "Description", info.description) &&
              zv::reg::setString(Hive::LocalMachine, key, "Provider", info.provider) &&
              zv::reg::setString(Hive::LocalMachine, key, "Version", info.version) &&
              zv::reg::setString(Hive::LocalMachine, key, "Help", info.helpFile) &&
              zv::reg::setString(Hive::LocalMachine, key, "Library", library) &&
              zv::reg::setDword(Hive::LocalMachine, key, "Standalone", info.standalone ? 1 : 0);
    if (!ok) return kFailed;
    // Built only to read its node types, and destroyed at the end of this pass through the loop.
    std::unique_ptr<SnapIn> made(factory(info.guid.c_str()));
    if (!made) return kFailed;
    std::vector<const NodeTypeSpec*> types;
    if (made->staticNodeType()) types.push_back(made->staticNodeType());
    for (const auto& type : made->nodeTypes()) types.push_back(type.get());
    // A node type whose GUID is not in proper form is skipped, while an extension with a bad one,
    // below, fails the registration.
    for (const NodeTypeSpec* type : types)
      if (isGuidText(type->guid) &&
          !zv::reg::setString(Hive::LocalMachine, key + "\\NodeTypes\\" + type->guid, "Name", type->name))
        return kFailed;
    for (const auto& extension : info.extends) {
      if (!isGuidText(extension.nodeTypeGuid)) return kFailed;
      if (!zv::reg::setString(Hive::LocalMachine, extensionKey(extension.nodeTypeGuid, extension.kind), info.guid,
                              info.name))
        return kFailed;
    }
  }
  return 0;
}

int32_t unregisterSnapIns(const SnapInInfo* infos, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SnapInInfo& info = infos[i];
    // Bad GUIDs are skipped here, so the other snap-ins are still removed.
    if (!isGuidText(info.guid)) continue;
    zv::reg::deleteKey(Hive::LocalMachine, snapInKey(info.guid));
    // These values lie under the extended node types' keys, so deleting the snap-in's own key
    // doesn't reach them.
    for (const auto& extension : info.extends)
      if (isGuidText(extension.nodeTypeGuid))
        zv::reg::deleteValue(Hive::LocalMachine, extensionKey(extension.nodeTypeGuid, extension.kind), info.guid);
  }
  return 0;
}

bool registerLibrary(std::string_view library, std::string* why) {
  zv::loader::LibraryHandle handle = zv::loader::load(library);
  if (!handle) {
    if (why) *why = zv::loader::lastErrorText();
    return false;
  }
  auto registerServer = reinterpret_cast<int32_t (*)()>(zv::loader::symbol(handle, kRegisterExport));
  if (!registerServer) {
    if (why) *why = "it has no DllRegisterServer";
    return false;
  }
  if (registerServer() != 0) {
    if (why) *why = "its DllRegisterServer failed";
    return false;
  }
  return true;
}

}  // namespace zv::console
