// The web server's configuration store of the stand-ins: an object tree in
// <home>/system/metabase.json, replaced whole at every commit, addressed by
// ADSI paths ("IIS://localhost/w3svc/1/ROOT/ZVWebMail") without regard to
// case. Each object has a Class, a Name, typed properties (texts, numbers,
// booleans, lists of texts) and children in the order they were made.
// Passwords (anonymousUserPass, WamUserPass) are kept sealed
// (secret_box.h) and never shown.
//
// An Object is what ADSI hands out: its properties as they were when it was
// opened, changed locally by put and written by SetInfo; Create gives a
// child that SetInfo makes. Methods that act at once (Delete, AppCreate,
// AppDelete, start, Stop, EnableWebServiceExtension) commit themselves.
//
// The first use makes the machine "localhost" with the web service W3SVC
// (its script map for ".asp", its web service extension list, the
// isolation mode flag), site 1 "Default Web Site" with its ROOT on
// <home>/system/inetpub/wwwroot, AppPools with DefaultAppPool, and Filters.
// No web server runs what is set here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zv::system::metabase {

// Failures as ADSI raises them: an HRESULT and its text.
class MetabaseError : public std::runtime_error {
 public:
  MetabaseError(long number, const std::string& text) : std::runtime_error(text), number_(number) {}
  long number() const { return number_; }

 private:
  long number_;
};

inline constexpr long kPathNotFound = -2147024893;      // 0x80070003
inline constexpr long kAlreadyExists = -2147024713;     // 0x800700B7
inline constexpr long kPropertyNotFound = -2147463155;  // 0x8000500D
inline constexpr long kInvalidArgument = -2147024809;   // 0x80070057

struct Value {
  enum class Kind { Text, Number, Boolean, List };
  Kind kind = Kind::Text;
  std::string text;
  int64_t number = 0;
  bool boolean = false;
  std::vector<std::string> list;

  static Value ofText(std::string t);
  static Value ofNumber(int64_t n);
  static Value ofBoolean(bool b);
  static Value ofList(std::vector<std::string> l);
  // The value as one text: a number in decimal, "True" or "False", the
  // list's items joined by ",".
  std::string asText() const;
};

// Properties whose values are sealed.
bool isSecretProperty(std::string_view name);

class Object {
 public:
  // Opens the object of a path; MetabaseError when it does not exist.
  static Object open(std::string_view path);
  static bool exists(std::string_view path);

  const std::string& path() const { return path_; }
  const std::string& Class() const { return class_; }
  const std::string& Name() const { return name_; }

  const std::vector<std::pair<std::string, Value>>& properties() const { return properties_; }
  bool has(std::string_view property) const;
  // MetabaseError kPropertyNotFound when the object has no such property.
  const Value& get(std::string_view property) const;
  // get's text, or fallback when the property is missing.
  std::string text(std::string_view property, const std::string& fallback = "") const;
  int64_t number(std::string_view property, int64_t fallback = 0) const;
  std::vector<std::string> list(std::string_view property) const;
  void put(std::string_view property, Value value);

  // Writes the properties put since the object was opened (and makes the
  // object when Create gave it).
  void SetInfo();

  std::vector<Object> children() const;
  // The child of that name whose class is cls (no case); MetabaseError
  // when there is none.
  Object GetObject(std::string_view cls, std::string_view name) const;
  // A new child, made by its SetInfo; MetabaseError when it exists.
  Object Create(std::string_view cls, std::string_view name) const;
  void Delete(std::string_view cls, std::string_view name);

  void AppCreate(bool inProcess);
  void AppCreate2(int mode);
  void AppDelete();
  void EnableWebServiceExtension(std::string_view extension);
  void start();
  void Stop();

 private:
  Object() = default;
  std::string path_;  // as normalised: IIS://localhost/A/B
  std::string class_, name_;
  std::vector<std::pair<std::string, Value>> properties_;
  std::vector<std::string> dirty_;
  bool created_ = false;
};

// The store's file; the tree is made there when missing.
std::string metabaseFile();

}  // namespace zv::system::metabase
