// The classes of the façade.
#include "platform/system/wmi_classes.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/system/accounts.h"
#include "platform/system/descriptor_store.h"
#include "platform/system/system_store.h"

namespace zv::wmi::detail {

namespace sys = zv::system;

// Supplies the objects behind the façade from the account database, the registry, the file system
// and the descriptor store. A table gives each class its key properties and a function that lists
// candidates; queries take the candidates from it, and a path lookup picks the one whose keys
// match. Two classes are built directly from their key, because they cannot be listed. Security
// descriptors are turned into nested objects for reading and back into the store's form for
// writing, with the file's path as the link between the setting object and the store. Class names
// are compared exactly in several places, which works because objects get their names from the
// table or from the same literals.
bool equalNoCase(std::string_view a, std::string_view b) { return zv::path::equalNoCase(a, b); }

namespace {

constexpr char kSharesKey[] = "SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
constexpr char kProductKey[] = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr char kWorkgroup[] = "WORKGROUP";

using Instances = std::vector<ObjectPtr>;
using Enumerate = std::function<bool(const std::vector<Condition>&, Instances&, Error&)>;

ObjectPtr instance(const std::string& className) { return std::make_shared<Object>(className, false); }

// Null instead of an empty text, so that isNull() is true for a part that is not there.
Value textOrNull(const std::string& s) { return s.empty() ? Value() : Value(s); }

// ---- accounts

ObjectPtr computerSystem() {
  auto o = instance("Win32_ComputerSystem");
  std::string name = sys::computerName();
  // A missing ProductType becomes an empty text, which differs from "WinNT" and so gives the role
  // 2 below.
  std::string type = zv::reg::getString(zv::reg::Hive::LocalMachine, kProductKey, "ProductType").value_or("");
  o->put("Name", name);
  o->put("Caption", name);
  o->put("Domain", std::string(kWorkgroup));
  o->put("Workgroup", std::string(kWorkgroup));
  o->put("PartOfDomain", false);
  // A stand-alone workstation or server.
  o->put("DomainRole", int64_t(equalNoCase(type, "WinNT") ? 0 : 2));
  return o;
}

// Serves users and groups alike; the group flag chooses the class and leaves out the properties
// that only users have.
ObjectPtr accountObject(const sys::Account& a) {
  auto o = instance(a.isGroup ? "Win32_Group" : "Win32_UserAccount");
  // Local groups, the built-in ones too, are listed under the computer's
  // name; their SIDs tell BUILTIN apart.
  std::string domain = sys::computerName();
  o->put("Name", a.name);
  o->put("Domain", domain);
  o->put("Caption", domain + "\\" + a.name);
  o->put("Description", a.comment);
  o->put("SID", a.sid);
  o->put("SIDType", int64_t(a.isGroup ? 4 : 1));
  o->put("LocalAccount", true);
  o->put("Status", std::string("OK"));
  if (!a.isGroup) {
    o->put("Disabled", (a.flags & sys::UF_ACCOUNTDISABLE) != 0);
    o->put("AccountType", int64_t(512));
  }
  return o;
}

bool accounts(bool groups, Instances& out) {
  // The whole kind is listed whatever the conditions say; the query or the path lookup narrows it
  // down afterwards.
  for (const sys::Account& a : sys::listAccounts())
    if (a.isGroup == groups) out.push_back(accountObject(a));
  return true;
}

ObjectPtr sidObject(const std::string& sid) {
  auto o = instance("Win32_SID");
  std::vector<uint8_t> binary = sys::sidToBinary(sid);
  sys::AccountName name;
  // A SID without an account still gives an object, with empty names, so the caller can use its
  // binary form.
  bool known = sys::lookupAccountSid(sid, name);
  o->put("SID", sid);
  o->put("AccountName", known ? name.name : std::string());
  o->put("ReferencedDomainName", known ? name.domain : std::string());
  o->put("BinaryRepresentation", binary);
  o->put("SidLength", int64_t(binary.size()));
  return o;
}

// ---- trustees, entries, descriptors

ObjectPtr trusteeFor(const std::string& sid) {
  auto o = instance("Win32_Trustee");
  // The SID is stored both as bytes and as text. When a script hands the trustee back,
  // trusteeSid() reads the text first, so a descriptor can be read and written again without a
  // name lookup for its entries.
  std::vector<uint8_t> binary = sys::sidToBinary(sid);
  sys::AccountName name;
  bool known = sys::lookupAccountSid(sid, name);
  // An unknown SID leaves Domain and Name Null, whereas sidObject() gives empty texts.
  o->put("Domain", known ? textOrNull(name.domain) : Value());
  o->put("Name", known ? Value(name.name) : Value());
  o->put("SID", binary);
  o->put("SidLength", int64_t(binary.size()));
  o->put("SIDString", sid);
  return o;
}

ObjectPtr aceObject(const sys::Ace& ace) {
  auto o = instance("Win32_Ace");
  // The 64-bit number keeps a mask with its top bit set positive: 0x80000000 becomes 2147483648.
  o->put("AccessMask", int64_t(ace.mask));
  o->put("AceFlags", int64_t(ace.flags));
  o->put("AceType", int64_t(ace.type));
  o->put("Trustee", trusteeFor(ace.sid));
  return o;
}

ObjectPtr descriptorObject(const sys::SecurityDescriptor& sd) {
  auto o = instance("Win32_SecurityDescriptor");
  o->put("ControlFlags", int64_t(sd.control));
  // A descriptor without an owner gives Null, which descriptorFrom() later takes as no owner
  // named.
  o->put("Owner", sd.owner.empty() ? Value() : Value(trusteeFor(sd.owner)));
  o->put("Group", Value());
  std::vector<ObjectPtr> dacl;
  for (const sys::Ace& ace : sd.dacl) dacl.push_back(aceObject(ace));
  // The DACL is an array even when it has no entries. That differs from Null on the way back: an
  // empty array writes an empty list, while Null keeps the stored one.
  o->put("DACL", dacl);
  o->put("SACL", Value());
  return o;
}

// The SID a trustee names: its SIDString, else its binary SID; "" for none.
std::string trusteeSid(const ObjectPtr& trustee) {
  if (!trustee) return {};
  std::string text = textOf(trustee->get("SIDString"));
  // The mark "?" stands for a SID that was given but is malformed, as against "" for none given.
  // Callers skip or refuse on that difference. A malformed text is not made good by the binary
  // SID.
  if (!text.empty()) return sys::isSidText(text) ? sys::normalSid(text) : std::string("?");
  std::vector<uint8_t> binary = bytesOf(trustee->get("SID"));
  if (binary.empty()) return {};
  std::string sid = sys::sidFromBinary(binary.data(), binary.size());
  return sid.empty() ? std::string("?") : sid;
}

// These numbers go into the ReturnValue of a method that ran and refused its work; the Error
// argument is for calls that could not be made at all.
constexpr int64_t kReturnInvalidParameters = 21;
constexpr int64_t kReturnInvalidOwner = 1307;
constexpr int64_t kReturnAccessDenied = 2;
constexpr int64_t kReturnInvalidName = 9;

// A written descriptor as the store takes it; a result other than 0 when
// it cannot be one.
int64_t descriptorFrom(const ObjectPtr& o, const std::string& path, sys::SecurityDescriptor& out) {
  // This also covers a call without input parameters and one whose Descriptor was never set, since
  // both arrive as a null object.
  if (!o) return kReturnInvalidParameters;
  sys::SecurityDescriptor current;
  bool present = false;
  // The stored descriptor is needed only as the source of the entries when the caller leaves DACL
  // Null.
  sys::getStoredFileDescriptor(path, current, present);
  // A Null ControlFlags selects the default; a number is cut to its low 16 bits.
  out.control = isNull(o->get("ControlFlags")) ? sys::kUnprotectedControl
                                                : static_cast<uint16_t>(numberOf(o->get("ControlFlags")));
  Value dacl = o->get("DACL");
  if (isNull(dacl)) {
    out.dacl = current.dacl;
  } else {
    // Entries are added in the order of the array. The first invalid one ends the call with a
    // non-zero result, and the caller then writes nothing, so the half-filled output does no harm.
    for (const ObjectPtr& entry : objectsOf(dacl)) {
      if (!entry) continue;
      std::string sid = trusteeSid(objectOf(entry->get("Trustee")));
      // An entry that names nobody is no entry.
      if (sid.empty()) continue;
      if (sid == "?") return kReturnInvalidParameters;
      int64_t type = numberOf(entry->get("AceType"));
      if (type != 0 && type != 1) return kReturnInvalidParameters;
      // The casts keep the low 8 and 32 bits. A script that holds a mask as a signed number still
      // gets the intended bits: -2147483648 becomes 0x80000000.
      out.dacl.push_back(sys::Ace{static_cast<uint8_t>(type), static_cast<uint8_t>(numberOf(entry->get("AceFlags"))),
                                  static_cast<uint32_t>(numberOf(entry->get("AccessMask"))), sid});
    }
  }
  ObjectPtr owner = objectOf(o->get("Owner"));
  if (owner) {
    std::string sid = trusteeSid(owner);
    sys::AccountName name;
    // An owner must belong to an account that can be looked up. Entries in the list are not held
    // to this, so SIDs of unknown accounts stay in it.
    if (sid.empty() || sid == "?" || !sys::lookupAccountSid(sid, name)) return kReturnInvalidOwner;
    out.owner = sid;
  }
  return 0;
}

// ---- files

// The file record of a path: Name, Drive, Path (the folder part ending in
// "/"), FileName, Extension, FileType.
ObjectPtr fileObject(const std::string& full, bool isFolder) {
  // For the file /srv/web/site.config this gives Path "/srv/web/", FileName "site", Extension
  // "config" and FileType "CONFIG File".
  auto o = instance(isFolder ? "Win32_Directory" : "CIM_DataFile");
  std::string folder = zv::path::parent(full), name = zv::path::fileName(full);
  std::string base = name, extension;
  size_t dot = name.rfind('.');
  // A dot in first place starts a hidden name and not an extension: .profile keeps its full name
  // and has the type "File".
  if (dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  o->put("Name", full);
  o->put("Caption", full);
  o->put("Drive", std::string("/"));
  // The root folder already ends in a slash, so none is added there.
  o->put("Path", folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/"));
  o->put("FileName", base);
  o->put("Extension", extension);
  o->put("FileType", isFolder ? std::string("File Folder")
                              : extension.empty() ? std::string("File") : zv::path::upperCase(extension) + " File");
  return o;
}

// A file that does not exist is an empty answer and not an error, so a query for it returns no
// objects; a path lookup turns the empty answer into "Not found".
bool fileByName(const std::string& name, Instances& out) {
  std::string full = sys::descriptorPath(name);
  struct stat st;
  if (full.empty() || ::stat(full.c_str(), &st) != 0) return true;
  out.push_back(fileObject(full, S_ISDIR(st.st_mode)));
  return true;
}

bool filesInFolder(const std::string& folderPath, Instances& out) {
  std::string folder = sys::descriptorPath(folderPath);
  // Lists the entries directly in the folder and does not go down into subfolders.
  for (const zv::path::DirEntry& e : zv::path::list(folder)) out.push_back(fileObject(zv::path::join(folder, e.name), e.isDirectory));
  return true;
}

bool files(const std::vector<Condition>& conditions, Instances& out, Error& error) {
  // The first condition on Name or Path decides which listing is made. A query that has neither
  // reaches the error below.
  for (const Condition& c : conditions) {
    if (equalNoCase(c.property, "Name")) return fileByName(textOf(c.literal), out);
    if (equalNoCase(c.property, "Path")) return filesInFolder(textOf(c.literal), out);
  }
  // The whole file system is not listed.
  error.set(WBEM_E_NOT_SUPPORTED, "Not supported ");
  return false;
}

ObjectPtr securitySetting(const std::string& path, Error& error) {
  std::string full = sys::descriptorPath(path);
  struct stat st;
  // The setting object exists only for a path that can be reached now, so a wrong path fails at
  // the lookup and not first at the method call.
  if (full.empty() || ::stat(full.c_str(), &st) != 0) {
    error.set(WBEM_E_NOT_FOUND, "Not found ");
    return nullptr;
  }
  auto o = instance("Win32_LogicalFileSecuritySetting");
  // The path is kept as the caller wrote it. execMethod() reads it back from this property and
  // passes it to the store.
  o->put("Path", path);
  o->put("Caption", "Security settings of " + path);
  o->put("ControlFlags", int64_t(0));
  return o;
}

// ---- shares

bool shares(Instances& out) {
  for (const zv::reg::NamedValue& v : zv::reg::values(zv::reg::Hive::LocalMachine, kSharesKey)) {
    auto o = instance("Win32_Share");
    std::string path, remark;
    // A value that is not a multi-string is treated as a list with one item, so a plain
    // "Path=/srv/www" works as well.
    std::vector<std::string> items = v.value.type == zv::reg::REG_MULTI_SZ ? v.value.asMultiString()
                                                                         : std::vector<std::string>{v.value.asString()};
    for (const std::string& item : items) {
      if (item.rfind("Path=", 0) == 0) path = item.substr(5);
      if (item.rfind("Remark=", 0) == 0) remark = item.substr(7);
    }
    o->put("Name", v.name);
    o->put("Caption", remark);
    o->put("Description", remark);
    o->put("Path", path);
    o->put("Type", int64_t(0));
    out.push_back(o);
  }
  return true;
}

// ---- the class table

bool none(const std::vector<Condition>&, Instances&, Error&) { return true; }

}  // namespace

// One row of the class table. The keys are the property names a path may use, and enumerate may
// return more than the conditions ask for unless filtersItself is set. The rows fill the members
// by position, so their order must stay in step with the table.
struct ClassInfo {
  std::string name;
  std::vector<std::string> keys;
  Enumerate enumerate;
  bool gettable;
  // The class applies its query's conditions itself (files are named by
  // paths in more than one spelling).
  bool filtersItself = false;
};

namespace {

// Built once and never changed, so the pointers that findClass() gives out stay valid. The names
// are the canonical spellings the rest of the code compares with, so renaming a row means changing
// those comparisons too.
const std::vector<ClassInfo>& classes() {
  static const std::vector<ClassInfo> table = {
      {"Win32_ComputerSystem", {"Name"},
       [](const std::vector<Condition>&, Instances& out, Error&) {
         out.push_back(computerSystem());
         return true;
       },
       true},
      {"Win32_UserAccount", {"Domain", "Name"},
       [](const std::vector<Condition>&, Instances& out, Error&) { return accounts(false, out); }, true},
      {"Win32_Group", {"Domain", "Name"},
       [](const std::vector<Condition>&, Instances& out, Error&) { return accounts(true, out); }, true},
      {"Win32_SID", {"SID"},
       [](const std::vector<Condition>&, Instances&, Error& error) {
         // There is no list of all SIDs to search, so a query fails. A path still works because
         // getInstance() builds this class before it would call enumerate.
         error.set(WBEM_E_NOT_SUPPORTED, "Not supported ");
         return false;
       },
       true},
      {"Win32_Share", {"Name"}, [](const std::vector<Condition>&, Instances& out, Error&) { return shares(out); },
       true},
      {"CIM_LogicalFile", {"Name"}, files, true, true},
      {"CIM_DataFile", {"Name"}, files, true, true},
      {"Win32_Directory", {"Name"}, files, true, true},
      {"Win32_LogicalFileSecuritySetting", {"Path"},
       [](const std::vector<Condition>&, Instances&, Error& error) {
         // Reached only by queries; a path lookup goes to securitySetting() instead.
         error.set(WBEM_E_NOT_SUPPORTED, "Not supported ");
         return false;
       },
       true},
      {"Win32_SecurityDescriptor", {}, none, false},
      {"Win32_Ace", {}, none, false},
      {"Win32_Trustee", {}, none, false},
  };
  return table;
}

// A key that is not in the path gives Null. If a name appears twice, the first value counts.
Value keyValue(const ObjectPath& path, const std::string& key) {
  for (const auto& [name, value] : path.keys)
    if (equalNoCase(name, key)) return value;
  return {};
}

}  // namespace

// Ignores case, so cim_logicalfile finds the row CIM_LogicalFile. The null result for an unknown
// name lets callers choose their own error: "Not found" for a path, "Invalid class" for a query.
const ClassInfo* findClass(std::string_view name) {
  for (const ClassInfo& c : classes())
    if (equalNoCase(c.name, name)) return &c;
  return nullptr;
}

const std::string& canonicalName(const ClassInfo& info) { return info.name; }

// Uses the table's spelling instead of the caller's, so that later exact comparisons of the class
// name hold.
ObjectPtr classObject(const ClassInfo& info) { return std::make_shared<Object>(info.name, true); }

// Checks the path against the class first, then builds the two classes that cannot be listed, and
// otherwise lists candidates and returns the first whose keys all match.
ObjectPtr getInstance(const ClassInfo& info, const ObjectPath& path, Error& error) {
  // Classes that exist only to be spawned have no instances a path could name.
  if (!info.gettable) {
    error.set(WBEM_E_INVALID_OBJECT_PATH, "Invalid object path ");
    return nullptr;
  }
  // A key the class does not have makes the path invalid, which is a different error from a valid
  // path that matches nothing.
  for (const auto& [name, value] : path.keys)
    if (std::none_of(info.keys.begin(), info.keys.end(), [&](const std::string& k) { return equalNoCase(k, name); })) {
      error.set(WBEM_E_INVALID_OBJECT_PATH, "Invalid object path ");
      return nullptr;
    }
  if (info.name == "Win32_SID") {
    std::string sid = textOf(keyValue(path, "SID"));
    // Only the form of the SID is tested. A well-formed SID without an account is still answered,
    // with empty names.
    if (!sys::isSidText(sid)) {
      error.set(WBEM_E_NOT_FOUND, "Not found ");
      return nullptr;
    }
    return sidObject(sys::normalSid(sid));
  }
  if (info.name == "Win32_LogicalFileSecuritySetting") return securitySetting(textOf(keyValue(path, "Path")), error);
  std::vector<Condition> conditions;
  // Each key becomes a condition, Null where the path leaves it out. The file classes depend on
  // this, as they find their file through the Name condition.
  for (const std::string& key : info.keys) conditions.push_back(Condition{key, keyValue(path, key)});
  Instances all;
  if (!info.enumerate(conditions, all, error)) return nullptr;
  // The candidates are compared again because most classes ignore the conditions and list
  // everything. The account classes, for example, return each user or each group.
  for (const ObjectPtr& o : all) {
    bool match = true;
    for (const std::string& key : info.keys) {
      Value wanted = keyValue(path, key);
      // A key left out of the path matches an empty one (Name alone for a
      // group without a domain).
      if (isNull(wanted)) {
        if (!textOf(o->get(key)).empty()) match = false;
      } else if (!equalNoCase(textOf(o->get(key)), textOf(wanted))) {
        match = false;
      }
    }
    if (match) return o;
  }
  error.set(WBEM_E_NOT_FOUND, "Not found ");
  return nullptr;
}

// Passes the class's own listing on unfiltered; the caller has to apply the conditions unless
// filtersItself() says otherwise.
bool candidates(const ClassInfo& info, const std::vector<Condition>& conditions, std::vector<ObjectPtr>& out,
                Error& error) {
  return info.enumerate(conditions, out, error);
}

bool filtersItself(const ClassInfo& info) { return info.filtersItself; }

ObjectPtr inParameters(const Object& target, std::string_view method, Error& error) {
  // The class name is compared exactly, while the method name may come in any case. Class objects
  // are accepted as well as instances, because only an empty parameter object is made.
  if (target.className() != "Win32_LogicalFileSecuritySetting" ||
      !(equalNoCase(method, "SetSecurityDescriptor") || equalNoCase(method, "GetSecurityDescriptor"))) {
    error.set(WBEM_E_INVALID_METHOD, "Invalid method ");
    return nullptr;
  }
  return std::make_shared<Object>("__PARAMETERS", false);
}

// Reports on two levels. A wrong class or method sets the Error and returns null; a call that ran
// returns an object whose ReturnValue tells the outcome, so callers must check both.
ObjectPtr execMethod(const Object& target, std::string_view method, const ObjectPtr& in, Error& error) {
  if (target.className() != "Win32_LogicalFileSecuritySetting" || target.isClass()) {
    error.set(WBEM_E_INVALID_METHOD, "Invalid method ");
    return nullptr;
  }
  std::string path = textOf(target.get("Path"));
  auto out = std::make_shared<Object>("__PARAMETERS", false);
  if (equalNoCase(method, "GetSecurityDescriptor")) {
    sys::SecurityDescriptor sd;
    // On failure the output has no Descriptor property, only the result 9.
    if (!sys::getFileDescriptor(path, sd)) {
      out->put("ReturnValue", int64_t(kReturnInvalidName));
      return out;
    }
    out->put("ReturnValue", int64_t(0));
    out->put("Descriptor", descriptorObject(sd));
    return out;
  }
  if (equalNoCase(method, "SetSecurityDescriptor")) {
    sys::SecurityDescriptor sd;
    // Parameters that are missing or lack a Descriptor are passed on as null and come back as
    // result 21. The path goes along so that a Null DACL can take over the entries stored for that
    // file.
    int64_t result = descriptorFrom(in ? objectOf(in->get("Descriptor")) : nullptr, path, sd);
    if (result == 0 && !sys::setFileDescriptor(path, sd)) {
      // The error code is read straight after the failed write, before another call could replace
      // it. Codes 2 and 3 are reported as 9, and each other code as 2.
      uint32_t code = zv::path::lastError();
      result = code == 2 || code == 3 ? kReturnInvalidName : kReturnAccessDenied;
    }
    out->put("ReturnValue", result);
    return out;
  }
  error.set(WBEM_E_INVALID_METHOD, "Invalid method ");
  return nullptr;
}

}  // namespace zv::wmi::detail
