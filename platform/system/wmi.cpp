// The façade's objects, object paths, queries, services and locator.
#include "platform/system/wmi.h"

#include <cctype>

#include "platform/system/accounts.h"
#include "platform/system/wmi_classes.h"

namespace zv::wmi {

using detail::equalNoCase;

// Holds the value conversions, the property objects, the parsers for object paths and queries, and
// the connection checks of the façade. A caller gets a services object from the locator, then
// passes it a path or a query; the text is parsed, the class is looked up in the class table, and
// that table's functions produce the objects. For most classes the query conditions are applied
// here, after the candidates come back. Failures are written to the Error argument beside a null
// or empty result, so callers must look at it to tell an error from an empty answer.
bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// Bytes, objects and arrays have no text form and give the same empty text as Null.
std::string textOf(const Value& v) {
  if (auto s = std::get_if<std::string>(&v)) return *s;
  if (auto n = std::get_if<int64_t>(&v)) return std::to_string(*n);
  if (auto b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  return {};
}

// True counts as -1, as in the scripting languages that use these objects. Text is read up to the
// first character that is no digit, so "12ab" gives 12; text without a leading number, or with one
// out of range, gives 0.
int64_t numberOf(const Value& v) {
  if (auto n = std::get_if<int64_t>(&v)) return *n;
  if (auto b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  if (auto s = std::get_if<std::string>(&v)) {
    try {
      return std::stoll(*s);
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

ObjectPtr objectOf(const Value& v) {
  if (auto o = std::get_if<ObjectPtr>(&v)) return *o;
  return nullptr;
}

std::vector<ObjectPtr> objectsOf(const Value& v) {
  if (auto a = std::get_if<std::vector<ObjectPtr>>(&v)) return *a;
  return {};
}

std::vector<uint8_t> bytesOf(const Value& v) {
  if (auto b = std::get_if<std::vector<uint8_t>>(&v)) return *b;
  return {};
}

// A property that is missing and one set to Null both come back as Null; has() tells them apart.
Value Object::get(std::string_view property) const {
  for (const auto& [name, value] : properties_)
    if (equalNoCase(name, property)) return value;
  return {};
}

bool Object::has(std::string_view property) const {
  for (const auto& p : properties_)
    if (equalNoCase(p.first, property)) return true;
  return false;
}

// An existing property keeps its position and the spelling of its first put; only the value is
// replaced. This keeps names unique without regard to case.
void Object::put(std::string_view property, Value value) {
  for (auto& [name, v] : properties_)
    if (equalNoCase(name, property)) {
      v = std::move(value);
      return;
    }
  properties_.emplace_back(std::string(property), std::move(value));
}

// Only a class object can spawn. The instance takes over the class name, which the method calls
// later compare exactly.
ObjectPtr Object::spawnInstance(Error& error) const {
  if (!isClass_) {
    error.set(WBEM_E_INVALID_PARAMETER, "Invalid parameter ");
    return nullptr;
  }
  return std::make_shared<Object>(className_, false);
}

ObjectPtr Object::inParameters(std::string_view method, Error& error) const {
  return detail::inParameters(*this, method, error);
}

ObjectPtr Object::execMethod(std::string_view method, const ObjectPtr& in, Error& error) const {
  return detail::execMethod(*this, method, in, error);
}

// ---- text forms

namespace {

// A cursor over the text being parsed. It holds a view, so the text must outlive it. Each reading
// step skips blanks first, which is why blanks may stand between any two tokens.
struct Scanner {
  std::string_view text;
  size_t at = 0;
  void blanks() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  bool end() {
    blanks();
    return at >= text.size();
  }
  // On a mismatch only blanks have been passed, so the caller can go on to try another token.
  bool take(char c) {
    blanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Returns an empty text when no letter, digit or underscore is next; callers use that as the
  // sign of a missing name.
  std::string word() {
    blanks();
    size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_')) ++at;
    return std::string(text.substr(start, at - start));
  }
  // Reads a whole word before comparing, so "ANDY" is not taken for AND. On a mismatch the
  // position goes back, leaving the word for the next attempt.
  bool keyword(std::string_view k) {
    size_t saved = at;
    if (equalNoCase(word(), k)) return true;
    at = saved;
    return false;
  }
  // A quoted text (double or single quotes; a backslash takes the next
  // character as it is), a number, or TRUE / FALSE / NULL.
  bool literal(Value& out) {
    blanks();
    if (at >= text.size()) return false;
    char quote = text[at];
    if (quote == '"' || quote == '\'') {
      std::string value;
      for (++at; at < text.size(); ++at) {
        char c = text[at];
        // The character after a backslash is added without being looked at, so an escaped quote
        // does not end the text.
        if (c == '\\' && at + 1 < text.size()) {
          value += text[++at];
        } else if (c == quote) {
          ++at;
          out = value;
          return true;
        } else {
          value += c;
        }
      }
      // The text ended before the closing quote.
      return false;
    }
    size_t start = at;
    if (text[at] == '-') ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    // A minus sign without digits is no number: the position goes back to it, the word read next
    // is empty, and the literal is refused.
    if (at > start && !(at == start + 1 && text[start] == '-')) {
      out = static_cast<int64_t>(std::stoll(std::string(text.substr(start, at - start))));
      return true;
    }
    at = start;
    std::string w = word();
    if (equalNoCase(w, "TRUE")) out = true;
    else if (equalNoCase(w, "FALSE")) out = false;
    else if (equalNoCase(w, "NULL")) out = Value();
    else return false;
    return true;
  }
};

// The literal's type chooses the comparison. A quoted "512" matches the number 512 through its
// text form, and a text match ignores case. TRUE matches a true property because both count as -1,
// whereas the literal 1 does not. Null matches only Null.
bool valuesEqual(const Value& property, const Value& literal) {
  if (isNull(literal)) return isNull(property);
  if (isNull(property)) return false;
  if (std::holds_alternative<std::string>(literal)) return equalNoCase(textOf(property), textOf(literal));
  return numberOf(property) == numberOf(literal);
}

}  // namespace

// Builds the result in a local and assigns it only on success, so a refused path leaves the
// caller's object unchanged. Win32_Group.Domain="PC",Name="Users" gives the class name and two
// keys in the order written. Neither the class nor the key names are checked here.
bool parseObjectPath(std::string_view text, ObjectPath& out) {
  Scanner s{text};
  ObjectPath path;
  path.className = s.word();
  if (path.className.empty()) return false;
  if (s.end()) {
    out = path;
    return true;
  }
  if (s.take('=')) {
    // A singleton: Class=@
    if (!s.take('@') || !s.end()) return false;
    out = path;
    return true;
  }
  if (!s.take('.')) return false;
  do {
    std::string key = s.word();
    Value value;
    if (key.empty() || !s.take('=') || !s.literal(value)) return false;
    path.keys.emplace_back(key, value);
  } while (s.take(','));
  // Text left over after the last key makes the whole path invalid.
  if (!s.end()) return false;
  out = path;
  return true;
}

// Accepts a list of properties, one class and an optional WHERE whose conditions are equalities
// joined by AND. Other operators fail at the equals sign. As with paths, the output is set only
// when the whole text was read.
bool parseQuery(std::string_view text, Query& out) {
  Scanner s{text};
  Query q;
  if (!s.keyword("SELECT")) return false;
  do {
    if (s.take('*')) {
      q.properties.push_back("*");
      // In a do-while loop this jumps to the comma test, so a name may follow the star.
      continue;
    }
    std::string p = s.word();
    if (p.empty()) return false;
    q.properties.push_back(p);
  } while (s.take(','));
  if (!s.keyword("FROM")) return false;
  q.className = s.word();
  if (q.className.empty()) return false;
  if (!s.end()) {
    if (!s.keyword("WHERE")) return false;
    do {
      Condition c;
      c.property = s.word();
      if (c.property.empty() || !s.take('=') || !s.literal(c.literal)) return false;
      q.conditions.push_back(c);
    } while (s.keyword("AND"));
    if (!s.end()) return false;
  }
  out = q;
  return true;
}

// The reverse of the scanner's literal(): a\b is written as "a\\b" and read back as a\b. Without
// the doubling the scanner would drop the backslash and read ab.
std::string quotedLiteral(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// ---- services

ObjectPtr Services::get(std::string_view objectPath, Error& error) const {
  ObjectPath path;
  if (!parseObjectPath(objectPath, path)) {
    error.set(WBEM_E_INVALID_OBJECT_PATH, "Invalid object path ");
    return nullptr;
  }
  const detail::ClassInfo* info = detail::findClass(path.className);
  if (!info) {
    error.set(WBEM_E_NOT_FOUND, "Not found ");
    return nullptr;
  }
  // A path that gives no keys names the class itself, from which instances can be spawned.
  if (path.keys.empty()) return detail::classObject(*info);
  return detail::getInstance(*info, path, error);
}

std::vector<ObjectPtr> Services::execQuery(std::string_view wql, Error& error) const {
  Query q;
  std::vector<ObjectPtr> out;
  if (!parseQuery(wql, q)) {
    error.set(WBEM_E_INVALID_QUERY, "Invalid query ");
    return out;
  }
  const detail::ClassInfo* info = detail::findClass(q.className);
  if (!info) {
    error.set(WBEM_E_INVALID_CLASS, "Invalid class ");
    return out;
  }
  std::vector<ObjectPtr> all;
  // The conditions go along because some classes need them to find their objects at all; the file
  // classes list nothing without one.
  if (!detail::candidates(*info, q.conditions, all, error)) return out;
  // For such a class a second comparison could drop right answers, as the stored name may be
  // spelled differently from the one in the query.
  if (detail::filtersItself(*info)) return all;
  for (const ObjectPtr& o : all) {
    bool match = true;
    // A property the object lacks reads as Null, so it matches only a NULL literal.
    for (const Condition& c : q.conditions)
      if (!valuesEqual(o->get(c.property), c.literal)) match = false;
    if (match) out.push_back(o);
  }
  return out;
}

bool Services::addPrivilege(std::string_view name, bool, Error& error) {
  // "Privilege" has nine characters. The length is tested before the ending is cut out, because a
  // shorter name would make the start position wrap around. A known right without that ending is
  // refused too.
  if (!zv::system::isKnownRight(name) || name.size() < 9 || !equalNoCase(name.substr(name.size() - 9), "Privilege")) {
    error.set(WBEM_E_NOT_FOUND, "Not found ");
    return false;
  }
  privileges_.emplace_back(name);
  return true;
}

// The checks run in the order server, namespace, user, and the first that fails sets the error.
// With a wrong server and a user name given, the caller therefore sees the unreachable server.
ServicesPtr Locator::connectServer(std::string_view server, std::string_view nameSpace, std::string_view user,
                                   std::string_view, Error& error) const {
  if (!zv::system::isThisMachine(server)) {
    error.set(RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable. ");
    return nullptr;
  }
  // Slashes are turned so that root/cimv2 and root\cimv2 compare equal. An empty namespace is
  // accepted as the default.
  std::string ns(nameSpace);
  for (char& c : ns)
    if (c == '/') c = '\\';
  if (!ns.empty() && !equalNoCase(ns, "root\\cimv2")) {
    error.set(WBEM_E_INVALID_NAMESPACE, "Invalid namespace ");
    return nullptr;
  }
  if (!user.empty()) {
    error.set(WBEM_E_LOCAL_CREDENTIALS, "User credentials cannot be used for local connections ");
    return nullptr;
  }
  return std::make_shared<Services>(std::string(server));
}

}  // namespace zv::wmi
