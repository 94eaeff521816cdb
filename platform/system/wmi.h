// The management-instrumentation façade of this machine (namespace
// root/cimv2), as the tools' scripting calls use it: a locator whose
// ConnectServer reaches this machine only (another name fails as an
// unreachable server would), services objects with Get (an object path)
// and ExecQuery (WQL: SELECT ... FROM class [WHERE prop = literal AND
// ...]), and objects whose properties are read and written by name
// without regard to case.
//
// Classes: Win32_ComputerSystem, Win32_UserAccount, Win32_Group and
// Win32_SID over the account database; Win32_Share over the shares of
// SYSTEM\CurrentControlSet\Services\LanmanServer\Shares (one REG_MULTI_SZ
// value per share with "Path=..."); Cim_LogicalFile (also CIM_DataFile,
// Win32_Directory) over the file system, queried by Name or by Path;
// Win32_LogicalFileSecuritySetting with GetSecurityDescriptor and
// SetSecurityDescriptor over the descriptor store; Win32_SecurityDescriptor,
// Win32_Ace and Win32_Trustee to spawn instances of.
//
// Calls report failures in an Error: the HRESULT as a signed number and
// its description, as a script's error object would hold them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zv::wmi {

inline constexpr int32_t WBEM_E_FAILED = int32_t(0x80041001);
inline constexpr int32_t WBEM_E_NOT_FOUND = int32_t(0x80041002);
inline constexpr int32_t WBEM_E_INVALID_PARAMETER = int32_t(0x80041008);
inline constexpr int32_t WBEM_E_NOT_SUPPORTED = int32_t(0x8004100C);
inline constexpr int32_t WBEM_E_INVALID_NAMESPACE = int32_t(0x8004100E);
inline constexpr int32_t WBEM_E_INVALID_CLASS = int32_t(0x80041010);
inline constexpr int32_t WBEM_E_INVALID_QUERY = int32_t(0x80041017);
inline constexpr int32_t WBEM_E_INVALID_METHOD = int32_t(0x8004102E);
inline constexpr int32_t WBEM_E_INVALID_OBJECT_PATH = int32_t(0x8004103A);
inline constexpr int32_t WBEM_E_LOCAL_CREDENTIALS = int32_t(0x80041064);
inline constexpr int32_t RPC_S_SERVER_UNAVAILABLE = int32_t(0x800706BA);

struct Error {
  int32_t number = 0;
  std::string description;
  explicit operator bool() const { return number != 0; }
  void set(int32_t n, std::string text) {
    number = n;
    description = std::move(text);
  }
  void clear() { *this = Error(); }
};

class Object;
using ObjectPtr = std::shared_ptr<Object>;
// A property's value: Null, a boolean, a number, a text, bytes, an object
// or an array of objects.
using Value = std::variant<std::monostate, bool, int64_t, std::string, std::vector<uint8_t>, ObjectPtr,
                           std::vector<ObjectPtr>>;

bool isNull(const Value& v);
std::string textOf(const Value& v);      // "" for Null; numbers as decimal
int64_t numberOf(const Value& v);        // 0 for Null
ObjectPtr objectOf(const Value& v);      // nullptr unless an object
std::vector<ObjectPtr> objectsOf(const Value& v);
std::vector<uint8_t> bytesOf(const Value& v);

class Object {
 public:
  Object(std::string className, bool isClass) : className_(std::move(className)), isClass_(isClass) {}

  const std::string& className() const { return className_; }
  bool isClass() const { return isClass_; }
  Value get(std::string_view property) const;
  void put(std::string_view property, Value value);
  bool has(std::string_view property) const;

  // SpawnInstance_ of a class object: a new instance, nothing set.
  ObjectPtr spawnInstance(Error& error) const;
  // Methods_(name).InParameters.SpawnInstance_(): the parameters to fill.
  ObjectPtr inParameters(std::string_view method, Error& error) const;
  // ExecMethod_: the output parameters (ReturnValue and the method's own).
  ObjectPtr execMethod(std::string_view method, const ObjectPtr& in, Error& error) const;

 private:
  std::string className_;
  bool isClass_;
  std::vector<std::pair<std::string, Value>> properties_;
};

class Services {
 public:
  explicit Services(std::string server) : server_(std::move(server)) {}
  const std::string& server() const { return server_; }

  ObjectPtr get(std::string_view objectPath, Error& error) const;
  std::vector<ObjectPtr> execQuery(std::string_view wql, Error& error) const;

  // Security_: the impersonation level and the privileges added.
  int impersonationLevel = 0;
  bool addPrivilege(std::string_view name, bool enabled, Error& error);
  const std::vector<std::string>& privileges() const { return privileges_; }

 private:
  std::string server_;
  std::vector<std::string> privileges_;
};
using ServicesPtr = std::shared_ptr<Services>;

class Locator {
 public:
  // server "" (or ".", "localhost", this computer's name): this machine;
  // namespace root/cimv2 (either slash). Credentials on a connection to
  // this machine are refused, as they were there.
  ServicesPtr connectServer(std::string_view server, std::string_view nameSpace, std::string_view user,
                            std::string_view password, Error& error) const;
};

// ---- object paths and WQL, for the classes and for tests
struct ObjectPath {
  std::string className;
  std::vector<std::pair<std::string, Value>> keys;
};
bool parseObjectPath(std::string_view text, ObjectPath& out);

struct Condition {
  std::string property;
  Value literal;
};
struct Query {
  std::vector<std::string> properties;  // "*" for all
  std::string className;
  std::vector<Condition> conditions;    // joined by AND
};
bool parseQuery(std::string_view text, Query& out);
// A WQL or object-path string literal of a text: in double quotes, with
// each backslash and double quote preceded by a backslash.
std::string quotedLiteral(std::string_view text);

}  // namespace zv::wmi
