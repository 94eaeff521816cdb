// The stand-ins' web server configuration store.
#include "platform/system/metabase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/change_batch.h"
#include "platform/json_text.h"
#include "platform/paths.h"
#include "platform/system/secret_box.h"
#include "platform/system/system_store.h"

namespace zv::system::metabase {

namespace {

using zv::path::equalNoCase;

struct Node {
  std::string cls, name;
  std::vector<std::pair<std::string, Value>> properties;
  std::vector<Node> children;

  Value* find(std::string_view property) {
    for (auto& [n, v] : properties)
      if (equalNoCase(n, property)) return &v;
    return nullptr;
  }
  void set(std::string_view property, Value value) {
    if (Value* v = find(property)) *v = std::move(value);
    else properties.emplace_back(std::string(property), std::move(value));
  }
  Node* child(std::string_view childName) {
    if (children.size() < kIndexedChildren) {
      for (Node& c : children)
        if (equalNoCase(c.name, childName)) return &c;
      return nullptr;
    }
    if (byName.empty())
      for (size_t i = 0; i < children.size(); ++i) byName.emplace(zv::path::upperCase(children[i].name), i);
    auto found = byName.find(zv::path::upperCase(childName));
    return found != byName.end() ? &children[found->second] : nullptr;
  }
  Node& addChild(Node c) {
    byName.clear();
    return children.emplace_back(std::move(c));
  }
  void removeChild(std::vector<Node>::iterator at) {
    byName.clear();
    children.erase(at);
  }

  // A folder of many children (the sites of a large server) finds one by
  // its upper-cased name, the first of a name as a scan would.
  static constexpr size_t kIndexedChildren = 32;
  std::unordered_map<std::string, size_t> byName{};
};

std::string folder() { return systemDirectory(); }
std::string lockFile() { return zv::path::join(folder(), "metabase.lock"); }

Node node(std::string cls, std::string name, std::vector<std::pair<std::string, Value>> properties = {},
          std::vector<Node> children = {}) {
  return Node{std::move(cls), std::move(name), std::move(properties), std::move(children), {}};
}

Node firstTree() {
  std::string wwwroot = zv::path::join(folder(), "inetpub/wwwroot");
  zv::path::createDirectories(wwwroot);
  std::string systemFolder = zv::path::join(folder(), "windows/system32");
  Node root = node("IIsWebVirtualDir", "ROOT",
                   {{"KeyType", Value::ofText("IIsWebVirtualDir")},
                    {"Path", Value::ofText(wwwroot)},
                    {"AppRoot", Value::ofText("/LM/W3SVC/1/ROOT")},
                    {"AppIsolated", Value::ofNumber(2)},
                    {"AppPoolId", Value::ofText("DefaultAppPool")},
                    {"AccessRead", Value::ofBoolean(true)},
                    {"AccessScript", Value::ofBoolean(true)},
                    {"AuthFlags", Value::ofNumber(5)},
                    {"DefaultDoc", Value::ofText("Default.htm,Default.asp,index.htm")},
                    {"EnableDefaultDoc", Value::ofBoolean(true)}});
  Node site = node("IIsWebServer", "1",
                   {{"KeyType", Value::ofText("IIsWebServer")},
                    {"ServerComment", Value::ofText("Default Web Site")},
                    {"ServerBindings", Value::ofList({":80:"})},
                    {"ServerAutoStart", Value::ofBoolean(true)}},
                   {root});
  Node pools = node("IIsApplicationPools", "AppPools", {{"KeyType", Value::ofText("IIsApplicationPools")}},
                    {node("IIsApplicationPool", "DefaultAppPool",
                          {{"KeyType", Value::ofText("IIsApplicationPool")},
                           {"AppPoolIdentityType", Value::ofNumber(2)},
                           {"AppPoolState", Value::ofNumber(2)}})});
  Node filters = node("IIsFilters", "Filters", {{"KeyType", Value::ofText("IIsFilters")}});
  Node service = node(
      "IIsWebService", "W3SVC",
      {{"KeyType", Value::ofText("IIsWebService")},
       {"ScriptMaps", Value::ofList({".asp," + systemFolder + "\\inetsrv\\asp.dll,1,GET,HEAD,POST,DEBUG"})},
       {"WebSvcExtRestrictionList", Value::ofList({"0,ASP", "0,WebDAV"})},
       {"IIs5IsolationModeEnabled", Value::ofBoolean(false)},
       {"AuthFlags", Value::ofNumber(1)}},
      {pools, filters, site});
  return node("IIsComputer", "localhost", {{"KeyType", Value::ofText("IIsComputer")}}, {service});
}

// ---- The file.

// A secret sealed once per process and text: the file is written whole at
// every commit, and its unchanged secrets keep their sealed form.
std::string sealedForm(const std::string& secret) {
  static std::mutex mutex;
  static std::string lastFile;
  static std::vector<std::pair<std::string, std::string>> sealed;
  std::lock_guard<std::mutex> lock(mutex);
  std::string file = metabaseFile();
  if (file != lastFile) {
    sealed.clear();
    lastFile = file;
  }
  for (const auto& [plain, text] : sealed)
    if (plain == secret) return text;
  std::string text = sealSecret(secret);
  if (sealed.size() > 64) sealed.clear();
  sealed.emplace_back(secret, text);
  return text;
}

// The file's text written straight from the tree (no JSON values built
// on the way: the whole tree is written at every commit).
void appendValue(std::string& out, const std::string& name, const Value& v) {
  out += "{\"name\":";
  appendJsonText(out, name);
  if (isSecretProperty(name)) {
    out += ",\"secret\":";
    appendJsonText(out, sealedForm(v.asText()));
  } else {
    switch (v.kind) {
      case Value::Kind::Text:
        out += ",\"text\":";
        appendJsonText(out, v.text);
        break;
      case Value::Kind::Number: out += ",\"number\":" + std::to_string(v.number); break;
      case Value::Kind::Boolean: out += v.boolean ? ",\"boolean\":true" : ",\"boolean\":false"; break;
      case Value::Kind::List:
        out += ",\"list\":[";
        for (size_t i = 0; i < v.list.size(); ++i) {
          if (i) out += ",";
          appendJsonText(out, v.list[i]);
        }
        out += "]";
        break;
    }
  }
  out += "}";
}

void appendNode(std::string& out, const Node& n) {
  out += "{\"class\":";
  appendJsonText(out, n.cls);
  out += ",\"name\":";
  appendJsonText(out, n.name);
  out += ",\"properties\":[";
  for (size_t i = 0; i < n.properties.size(); ++i) {
    if (i) out += ",";
    appendValue(out, n.properties[i].first, n.properties[i].second);
  }
  out += "],\"children\":[";
  for (size_t i = 0; i < n.children.size(); ++i) {
    if (i) out += ",";
    appendNode(out, n.children[i]);
  }
  out += "]}";
}

std::optional<Node> nodeOf(const Json& j) {
  const Json* cls = j.member("class");
  const Json* name = j.member("name");
  if (!cls || !name || cls->kind != Json::Kind::String || name->kind != Json::Kind::String) return std::nullopt;
  Node n{cls->text, name->text, {}, {}};
  if (const Json* ps = j.member("properties"))
    for (const Json& p : ps->items) {
      const Json* pn = p.member("name");
      if (!pn) continue;
      Value v;
      if (const Json* t = p.member("text")) v = Value::ofText(t->text);
      else if (const Json* x = p.member("number")) v = Value::ofNumber(x->integer);
      else if (const Json* b = p.member("boolean")) v = Value::ofBoolean(b->boolean);
      else if (const Json* l = p.member("list")) {
        v.kind = Value::Kind::List;
        for (const Json& item : l->items) v.list.push_back(item.text);
      } else if (const Json* s = p.member("secret")) {
        v = Value::ofText(openSecret(s->text).value_or(""));
      }
      n.properties.emplace_back(pn->text, std::move(v));
    }
  if (const Json* cs = j.member("children"))
    for (const Json& c : cs->items)
      if (std::optional<Node> child = nodeOf(c)) n.addChild(std::move(*child));
  return n;
}

// The tree as last read, kept while the file is the same one.
struct Cache {
  std::mutex mutex;
  std::string file;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified = -1;
  off_t size = -1;
  std::shared_ptr<const Node> tree;
};
Cache& cache() {
  static Cache c;
  return c;
}

bool sameFile(const Cache& c, const std::string& file, const struct stat& st) {
  return c.tree && c.file == file && c.device == st.st_dev && c.inode == st.st_ino && c.size == st.st_size &&
         c.modified == int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void remember(Cache& c, const std::string& file, std::shared_ptr<const Node> tree) {
  struct stat st {};
  c.tree = std::move(tree);
  c.file = file;
  if (::stat(file.c_str(), &st) == 0) {
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.size = st.st_size;
    c.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  } else {
    c.tree.reset();
  }
}

bool save(const std::string& file, const Node& tree) {
  std::string text;
  appendNode(text, tree);
  text += "\n";
  return zv::path::writeFileAtomic(file, text);
}

// Holds the store's lock file while a change is read, made and written.
// A thread that holds it already takes it again at once.
thread_local int lockDepth = 0;
class StoreLock {
 public:
  StoreLock() {
    if (lockDepth++ > 0) return;
    fd_ = ::open(lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~StoreLock() {
    --lockDepth;
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

// This thread's tree in its open change batch: changed in memory under the
// store's lock and written once when the batch commits. A change that failed
// drops the batch's changes of the store.
struct HeldTree {
  std::unique_ptr<StoreLock> lock;
  std::shared_ptr<Node> tree;
  bool changed = false;
  bool failed = false;
};
thread_local HeldTree heldTree;

bool finishHeldTree(void*, bool commit) {
  HeldTree held = std::move(heldTree);
  heldTree = HeldTree{};
  if (!commit || !held.changed || held.failed) return !held.failed || !commit;
  const std::string file = metabaseFile();
  if (!save(file, *held.tree)) return false;
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  remember(c, file, std::move(held.tree));
  return true;
}

// Before another program runs: the tree is written now and the lock let go.
bool saveHeldTree(void* context, const char* resource) {
  if (resource != nullptr) return true;
  const bool failed = heldTree.failed;
  const bool saved = finishHeldTree(context, true);
  // A failed change still fails the batch at its end.
  heldTree.failed = failed;
  return saved;
}
int batchTag;

std::shared_ptr<const Node> current() {
  if (heldTree.tree) return heldTree.tree;
  const std::string file = metabaseFile();
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  struct stat st {};
  if (::stat(file.c_str(), &st) == 0 && sameFile(c, file, st)) return c.tree;
  std::string text;
  std::shared_ptr<const Node> tree;
  if (zv::path::readFile(file, text)) {
    std::optional<Json> j = parseJson(text);
    std::optional<Node> n = j ? nodeOf(*j) : std::nullopt;
    if (!n) throw MetabaseError(kInvalidArgument, "The metabase file " + file + " cannot be read.");
    tree = std::make_shared<const Node>(std::move(*n));
  } else {
    StoreLock lock;
    if (zv::path::readFile(file, text)) {
      std::optional<Json> j = parseJson(text);
      std::optional<Node> n = j ? nodeOf(*j) : std::nullopt;
      if (!n) throw MetabaseError(kInvalidArgument, "The metabase file " + file + " cannot be read.");
      tree = std::make_shared<const Node>(std::move(*n));
    } else {
      Node first = firstTree();
      if (!save(file, first)) throw MetabaseError(kPathNotFound, "The metabase file " + file + " cannot be written.");
      tree = std::make_shared<const Node>(std::move(first));
    }
  }
  remember(c, file, tree);
  return tree;
}

bool sameValue(const Value& a, const Value& b) {
  return a.kind == b.kind && a.text == b.text && a.number == b.number && a.boolean == b.boolean && a.list == b.list;
}

// Reads the tree under the lock, lets change alter it and writes it whole;
// a change that answers false (nothing changed) writes nothing.
void mutate(const std::function<bool(Node&)>& change) {
  if (heldTree.tree || zv::batch::IsOpen()) {
    if (!heldTree.tree) {
      auto lock = std::make_unique<StoreLock>();
      auto tree = std::make_shared<Node>(*current());
      if (zv::batch::Join(zv::batch::Participant{&batchTag, finishHeldTree, saveHeldTree})) {
        heldTree.lock = std::move(lock);
        heldTree.tree = std::move(tree);
      }
    }
    if (heldTree.tree) {
      try {
        if (change(*heldTree.tree)) heldTree.changed = true;
      } catch (...) {
        heldTree.failed = true;
        throw;
      }
      return;
    }
  }
  StoreLock lock;
  std::shared_ptr<const Node> tree = current();
  Node copy = *tree;
  if (!change(copy)) return;
  const std::string file = metabaseFile();
  if (!save(file, copy)) throw MetabaseError(kPathNotFound, "The metabase file " + file + " cannot be written.");
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.mutex);
  remember(c, file, std::make_shared<const Node>(std::move(copy)));
}

// "IIS://localhost/a/b" -> {"a", "b"}; nullopt for another scheme or host.
std::optional<std::vector<std::string>> components(std::string_view path) {
  constexpr std::string_view scheme = "IIS://";
  if (path.size() < scheme.size() || !equalNoCase(path.substr(0, scheme.size()), scheme)) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = scheme.size();
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.empty() || (!equalNoCase(parts[0], "localhost") && !equalNoCase(parts[0], computerName())))
    return std::nullopt;
  parts.erase(parts.begin());
  return parts;
}

[[noreturn]] void notFound(std::string_view path) {
  throw MetabaseError(kPathNotFound, "The system cannot find the path specified. (" + std::string(path) + ")");
}

Node* locate(Node& tree, std::string_view path) {
  auto parts = components(path);
  if (!parts) return nullptr;
  Node* n = &tree;
  for (const std::string& p : *parts) {
    n = n->child(p);
    if (!n) return nullptr;
  }
  return n;
}

const Node* locate(const Node& tree, std::string_view path) { return locate(const_cast<Node&>(tree), path); }

std::string normalised(std::string_view path) {
  auto parts = components(path);
  std::string out = "IIS://localhost";
  if (parts)
    for (const std::string& p : *parts) out += "/" + p;
  return out;
}

// "/LM/W3SVC/1/ROOT/X" for the object's path.
std::string appRootOf(const std::string& path) {
  return "/LM" + path.substr(std::string("IIS://localhost").size());
}

}  // namespace

Value Value::ofText(std::string t) {
  Value v;
  v.text = std::move(t);
  return v;
}
Value Value::ofNumber(int64_t n) {
  Value v;
  v.kind = Kind::Number;
  v.number = n;
  return v;
}
Value Value::ofBoolean(bool b) {
  Value v;
  v.kind = Kind::Boolean;
  v.boolean = b;
  return v;
}
Value Value::ofList(std::vector<std::string> l) {
  Value v;
  v.kind = Kind::List;
  v.list = std::move(l);
  return v;
}

std::string Value::asText() const {
  switch (kind) {
    case Kind::Text: return text;
    case Kind::Number: return std::to_string(number);
    case Kind::Boolean: return boolean ? "True" : "False";
    case Kind::List: {
      std::string out;
      for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
      return out;
    }
  }
  return {};
}

bool isSecretProperty(std::string_view name) {
  return equalNoCase(name, "anonymousUserPass") || equalNoCase(name, "WamUserPass");
}

std::string metabaseFile() { return zv::path::join(folder(), "metabase.json"); }

Object Object::open(std::string_view path) {
  std::shared_ptr<const Node> tree = current();
  const Node* n = locate(*tree, path);
  if (!n) notFound(path);
  Object o;
  o.path_ = normalised(path);
  o.class_ = n->cls;
  o.name_ = n->name;
  o.properties_ = n->properties;
  return o;
}

bool Object::exists(std::string_view path) {
  try {
    return locate(*current(), path) != nullptr;
  } catch (const MetabaseError&) {
    return false;
  }
}

bool Object::has(std::string_view property) const {
  for (const auto& [n, v] : properties_)
    if (equalNoCase(n, property)) return true;
  return false;
}

const Value& Object::get(std::string_view property) const {
  for (const auto& [n, v] : properties_)
    if (equalNoCase(n, property)) return v;
  throw MetabaseError(kPropertyNotFound, "The directory property cannot be found in the cache. (" +
                                             std::string(property) + ")");
}

std::string Object::text(std::string_view property, const std::string& fallback) const {
  return has(property) ? get(property).asText() : fallback;
}

int64_t Object::number(std::string_view property, int64_t fallback) const {
  if (!has(property)) return fallback;
  const Value& v = get(property);
  if (v.kind == Value::Kind::Number) return v.number;
  if (v.kind == Value::Kind::Boolean) return v.boolean ? -1 : 0;
  try {
    return std::stoll(v.text);
  } catch (...) {
    return fallback;
  }
}

std::vector<std::string> Object::list(std::string_view property) const {
  if (!has(property)) return {};
  const Value& v = get(property);
  if (v.kind == Value::Kind::List) return v.list;
  if (v.asText().empty()) return {};
  return {v.asText()};
}

void Object::put(std::string_view property, Value value) {
  bool found = false;
  for (auto& [n, v] : properties_)
    if (equalNoCase(n, property)) {
      v = value;
      found = true;
    }
  if (!found) properties_.emplace_back(std::string(property), value);
  for (const std::string& d : dirty_)
    if (equalNoCase(d, property)) return;
  dirty_.emplace_back(property);
}

void Object::SetInfo() {
  mutate([&](Node& tree) {
    bool changed = false;
    Node* n = locate(tree, path_);
    if (!n) {
      if (!created_) notFound(path_);
      size_t slash = path_.rfind('/');
      Node* parent = locate(tree, path_.substr(0, slash));
      if (!parent) notFound(path_);
      n = &parent->addChild(Node{class_, name_, {}, {}});
      changed = true;
    }
    for (const std::string& d : dirty_)
      for (const auto& [name, v] : properties_)
        if (equalNoCase(name, d)) {
          const Value* old = n->find(name);
          if (old && sameValue(*old, v)) continue;
          n->set(name, v);
          changed = true;
        }
    return changed;
  });
  dirty_.clear();
  created_ = false;
}

std::vector<Object> Object::children() const {
  std::shared_ptr<const Node> tree = current();
  const Node* n = locate(*tree, path_);
  if (!n) notFound(path_);
  std::vector<Object> out;
  for (const Node& c : n->children) {
    Object o;
    o.path_ = path_ + "/" + c.name;
    o.class_ = c.cls;
    o.name_ = c.name;
    o.properties_ = c.properties;
    out.push_back(std::move(o));
  }
  return out;
}

Object Object::GetObject(std::string_view cls, std::string_view name) const {
  Object o = open(path_ + "/" + std::string(name));
  if (!equalNoCase(o.class_, cls)) notFound(o.path_);
  return o;
}

Object Object::Create(std::string_view cls, std::string_view name) const {
  if (name.empty() || name.find('/') != std::string_view::npos)
    throw MetabaseError(kInvalidArgument, "The parameter is incorrect.");
  if (!exists(path_)) notFound(path_);
  if (exists(path_ + "/" + std::string(name)))
    throw MetabaseError(kAlreadyExists, "Cannot create a file when that file already exists.");
  Object o;
  o.path_ = path_ + "/" + std::string(name);
  o.class_ = std::string(cls);
  o.name_ = std::string(name);
  o.created_ = true;
  return o;
}

void Object::Delete(std::string_view cls, std::string_view name) {
  mutate([&](Node& tree) {
    Node* n = locate(tree, path_);
    if (!n) notFound(path_);
    for (auto it = n->children.begin(); it != n->children.end(); ++it)
      if (equalNoCase(it->name, name) && equalNoCase(it->cls, cls)) {
        n->removeChild(it);
        return true;
      }
    notFound(path_ + "/" + std::string(name));
  });
}

void Object::AppCreate(bool inProcess) { AppCreate2(inProcess ? 0 : 1); }

void Object::AppCreate2(int mode) {
  if (mode < 0 || mode > 2) throw MetabaseError(kInvalidArgument, "The parameter is incorrect.");
  put("AppRoot", Value::ofText(appRootOf(path_)));
  put("AppIsolated", Value::ofNumber(mode));
  SetInfo();
}

void Object::AppDelete() {
  mutate([&](Node& tree) {
    Node* n = locate(tree, path_);
    if (!n) notFound(path_);
    return std::erase_if(n->properties, [](const auto& p) {
             return equalNoCase(p.first, "AppRoot") || equalNoCase(p.first, "AppIsolated") ||
                    equalNoCase(p.first, "AppPoolId");
           }) > 0;
  });
  std::erase_if(properties_, [](const auto& p) {
    return equalNoCase(p.first, "AppRoot") || equalNoCase(p.first, "AppIsolated") || equalNoCase(p.first, "AppPoolId");
  });
}

void Object::EnableWebServiceExtension(std::string_view extension) {
  if (!equalNoCase(class_, "IIsWebService")) throw MetabaseError(kInvalidArgument, "The parameter is incorrect.");
  std::vector<std::string> entries = list("WebSvcExtRestrictionList");
  bool found = false;
  for (std::string& e : entries) {
    size_t comma = e.find(',');
    if (comma != std::string::npos && equalNoCase(e.substr(comma + 1), extension)) {
      e = "1," + e.substr(comma + 1);
      found = true;
    }
  }
  if (!found) entries.push_back("1," + std::string(extension));
  put("WebSvcExtRestrictionList", Value::ofList(entries));
  SetInfo();
}

void Object::start() {
  if (!equalNoCase(class_, "IIsApplicationPool")) throw MetabaseError(kInvalidArgument, "The parameter is incorrect.");
  put("AppPoolState", Value::ofNumber(2));
  SetInfo();
}

void Object::Stop() {
  if (!equalNoCase(class_, "IIsApplicationPool")) throw MetabaseError(kInvalidArgument, "The parameter is incorrect.");
  put("AppPoolState", Value::ofNumber(4));
  SetInfo();
}

}  // namespace zv::system::metabase
