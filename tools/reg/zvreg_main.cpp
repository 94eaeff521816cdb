// zvreg: reads and writes the suite's registry from the command line, and
// exports and imports ".reg" text. Exit status 0 when done, 1 when the key
// or value is missing or the store cannot be read or written, 2 on bad
// arguments.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings/catalog.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "platform/registry.h"

namespace {

using namespace zv::reg;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Help prints this on standard output, a complaint prints it on standard error. The types named
// here are the words makeValue compares, and the columns of defaults are those declarationLine
// writes, so a change there needs one here.
const char* const kUsageText =
    "usage: zvreg get KEY NAME\n"
    "       zvreg set KEY NAME VALUE [--type sz|expand_sz|multi_sz|dword|qword|binary]\n"
    "       zvreg delete KEY [NAME]\n"
    "       zvreg list KEY\n"
    "       zvreg export KEY [FILE]\n"
    "       zvreg import FILE\n"
    "       zvreg defaults KEY\n"
    "KEY is HKLM\\... or HKCU\\...; NAME \"\" is the key's default value.\n"
    "multi_sz items are separated by \\0 in VALUE, binary is hex (\"0a1b\" or \"0a,1b\").\n"
    "The store is $ZELVANE_REGISTRY (default $ZELVANE_HOME/registry).\n"
    "defaults prints the settings declared for KEY, one a line: NAME, TYPE, DEFAULT,\n"
    "EXTRAS (min=, max=, console=, setup=, host-only, secret; - for none) and HELP, tab-separated.\n"
    "Exit status: 0 done, 1 key or value missing or the store failed, 2 bad arguments.\n";

int usage(const std::string& problem = {}) {
  if (!problem.empty()) std::cerr << "zvreg: " << problem << "\n";
  std::cerr << kUsageText;
  return kUsage;
}

int failed(const std::string& problem) {
  std::cerr << "zvreg: " << problem << "\n";
  return kFailed;
}

std::string typeName(uint32_t type) {
  switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: return "REG_" + std::to_string(type);
  }
}

std::string hexText(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The data as get prints it; multi_sz items are joined with separator.
std::string dataText(const Value& value, const std::string& separator) {
  // Numbers print in decimal, but only when the data has the width of its type; asDword and
  // asQword are not called on another length. A REG_DWORD of the three bytes 01 02 03 leaves the
  // switch and prints as 010203, in hex like binary data.
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: return value.asString();
    case REG_DWORD:
      if (value.data.size() == 4) return std::to_string(value.asDword());
      break;
    case REG_QWORD:
      if (value.data.size() == 8) return std::to_string(value.asQword());
      break;
    case REG_MULTI_SZ: {
      std::string out;
      for (const std::string& item : value.asMultiString()) {
        if (!out.empty()) out += separator;
        out += item;
      }
      return out;
    }
    default: break;
  }
  return hexText(value.data);
}

// The text may be decimal, 0x hex or, with a leading 0, octal, because strtoull runs with base 0:
// "16", "0x10" and "020" all give 16. A leading sign is refused first, since strtoull would wrap
// "-1" to the largest number instead of failing. out changes only on success.
bool parseNumber(const std::string& text, uint64_t limit, uint64_t& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // strtoull reports overflow through errno and leaves it alone on success, so an old error has to
  // be cleared before the call.
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // end stops at the first character that is not part of the number, so "12x" fails here, and so
  // does "abc", where nothing was read. The limit refuses 4294967296 for a dword.
  if (errno != 0 || *end != '\0' || v > limit) return false;
  out = v;
  return true;
}

bool parseHex(const std::string& text, std::vector<uint8_t>& bytes) {
  std::string digits;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    digits += c;
  }
  // Digits are paired after the separators are gone, so "0a,1b" becomes 0a1b and then two bytes,
  // while "abc" is refused for its odd count. An empty text succeeds with no bytes.
  if (digits.size() % 2 != 0) return false;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return true;
}

// Type names match exactly and in lower case. On failure value stays as the caller passed it and
// problem holds the reason, which commandSet turns into a usage error.
bool makeValue(const std::string& type, const std::string& text, Value& value, std::string& problem) {
  if (type == "sz") {
    value = Value::fromString(text, REG_SZ);
  } else if (type == "expand_sz") {
    value = Value::fromString(text, REG_EXPAND_SZ);
  } else if (type == "multi_sz") {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
      // The mark is the two characters backslash and 0, since an argument cannot hold a real NUL;
      // start therefore moves on by 2. For a\0bc the mark is at 1, giving "a", then start 3 gives
      // "bc". Items are one more than marks, so an empty text gives one empty item.
      size_t mark = text.find("\\0", start);
      items.push_back(text.substr(start, mark == std::string::npos ? std::string::npos : mark - start));
      if (mark == std::string::npos) break;
      start = mark + 2;
    }
    value = Value::fromMultiString(items);
  } else if (type == "dword" || type == "qword") {
    uint64_t v = 0;
    bool dword = type == "dword";
    if (!parseNumber(text, dword ? 0xFFFFFFFFull : ~0ull, v)) {
      problem = "not a " + type + " number: " + text;
      return false;
    }
    value = dword ? Value::fromDword(static_cast<uint32_t>(v)) : Value::fromQword(v);
  } else if (type == "binary") {
    std::vector<uint8_t> bytes;
    if (!parseHex(text, bytes)) {
      problem = "not hex bytes: " + text;
      return false;
    }
    value = Value::fromBinary(std::move(bytes));
  } else {
    problem = "unknown type: " + type;
    return false;
  }
  return true;
}

bool keyArgument(const std::string& text, Hive& hive, std::string& key) {
  return parseHivePath(text, hive, key);
}

int commandGet(const std::vector<std::string>& args) {
  if (args.size() != 2) return usage("get takes KEY NAME");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  if (!keyExists(hive, key)) return failed("key not found: " + args[0]);
  std::optional<Value> value = getValue(hive, key, args[1]);
  if (!value) return failed("value not found: " + args[1]);
  std::cout << dataText(*value, "\n") << "\n";
  return kDone;
}

int commandSet(const std::vector<std::string>& args, const std::string& type) {
  if (args.size() != 3) return usage("set takes KEY NAME VALUE");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  Value value;
  std::string problem;
  // The text is turned into a value before setValue runs, so a bad number or type leaves the store
  // as it was. No keyExists check comes first, unlike in get and delete.
  if (!makeValue(type, args[2], value, problem)) return usage(problem);
  if (!setValue(hive, key, args[1], value)) return failed("cannot write " + args[0]);
  return kDone;
}

int commandDelete(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return usage("delete takes KEY [NAME]");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  // The count of arguments decides, not whether NAME is empty: delete KEY "" removes the default
  // value, while delete KEY removes the key itself.
  if (args.size() == 2) {
    if (!keyExists(hive, key)) return failed("key not found: " + args[0]);
    if (!getValue(hive, key, args[1])) return failed("value not found: " + args[1]);
    if (!deleteValue(hive, key, args[1])) return failed("cannot write " + args[0]);
    return kDone;
  }
  if (!keyExists(hive, key)) return failed("key not found: " + args[0]);
  if (!deleteKey(hive, key)) return failed("cannot delete " + args[0]);
  return kDone;
}

int commandList(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage("list takes KEY");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  if (!keyExists(hive, key)) return failed("key not found: " + args[0]);
  for (const std::string& sub : subkeys(hive, key)) std::cout << sub << "\\\n";
  // Items of a multi_sz are joined with the two characters \0, the form set takes, so that they
  // share one output line. get puts real line ends between them instead.
  for (const NamedValue& v : values(hive, key))
    std::cout << (v.name.empty() ? "(Default)" : v.name) << '\t' << typeName(v.value.type) << '\t'
              << dataText(v.value, "\\0") << '\n';
  return kDone;
}

int commandExport(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return usage("export takes KEY [FILE]");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  std::string text = exportRegText(hive, key);
  if (text.empty()) return failed("key not found: " + args[0]);
  if (args.size() == 1 || args[1] == "-") {
    std::cout << text;
    // Flushing here brings a full disk or a closed output to light while the exit status can still
    // show it.
    return std::cout.flush() ? kDone : failed("cannot write the output");
  }
  if (!zv::path::writeFileAtomic(args[1], text))
    return failed(args[1] + ": " + zv::path::errorText(zv::path::lastError()));
  return kDone;
}

int commandImport(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage("import takes FILE");
  std::string text;
  // "-" reads standard input to its end. The text is gathered in memory before importRegText gets
  // it, so a FILE that cannot be read fails without touching the store.
  if (args[0] == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!zv::path::readFile(args[0], text)) {
    return failed(args[0] + ": " + zv::path::errorText(zv::path::lastError()));
  }
  std::string error;
  if (!importRegText(text, &error)) return failed(args[0] + ": " + error);
  return kDone;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// One line of defaults: NAME TYPE DEFAULT EXTRAS HELP.
std::string declarationLine(const zv::settings::Setting& setting) {
  using zv::settings::Kind;
  const bool number = setting.kind == Kind::Number;
  std::string extras;
  auto add = [&extras](const std::string& word) { extras += (extras.empty() ? "" : " ") + word; };
  // 0 stands for no bound, so a bound of 0 is not printed. A min of 1 and a max of 10 give "min=1
  // max=10".
  if (setting.min != 0) add("min=" + std::to_string(setting.min));
  if (setting.max != 0) add("max=" + std::to_string(setting.max));
  if (setting.hasConsole)
    add("console=" + (number ? std::to_string(setting.consoleNumber) : quoted(setting.consoleText)));
  if (setting.hasSetup) add("setup=" + (number ? std::to_string(setting.setupNumber) : quoted(setting.setupText)));
  if (setting.hostOnly) add("host-only");
  if (setting.secret) add("secret");
  return std::string(setting.name) + '\t' + (number ? "dword" : "sz") + '\t' +
         (number ? std::to_string(setting.number) : quoted(setting.text)) + '\t' + (extras.empty() ? "-" : extras) +
         '\t' + std::string(setting.help) + '\n';
}

int commandDefaults(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage("defaults takes KEY");
  Hive hive;
  std::string key;
  if (!keyArgument(args[0], hive, key)) return usage("KEY must start with HKLM\\ or HKCU\\: " + args[0]);
  // tablesFor gets the key without its hive, so the hive is compared separately in the loop. The
  // registry and the settings catalog each have their own Hive type, hence the translation.
  const auto tables = zv::settings::tablesFor(key);
  const auto wanted = hive == Hive::CurrentUser ? zv::settings::Hive::CurrentUser : zv::settings::Hive::LocalMachine;
  bool any = false;
  for (const zv::settings::Table* table : tables) {
    // The first setting speaks for its table's hive; the count is tested before it because an
    // empty table has no first setting to ask.
    if (table->count == 0 || table->settings[0]->hive != wanted) continue;
    any = true;
    std::cout << "# " << table->title << "\n";
    for (const zv::settings::Setting* setting : *table) std::cout << declarationLine(*setting);
  }
  if (!any) return failed("no settings are declared for " + args[0]);
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string type = "sz";
  bool typeGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // --type may stand before or after the command and its arguments, as "--type qword" or
    // "--type=qword"; the 7 below is the length of "--type=". When it is repeated the last one
    // counts.
    if (arg == "--type" || arg.rfind("--type=", 0) == 0) {
      if (arg == "--type") {
        if (i + 1 >= argc) return usage("--type needs a type");
        type = argv[++i];
      } else {
        type = arg.substr(7);
      }
      typeGiven = true;
    } else if (arg == "-h" || arg == "--help" || arg == "help") {
      // Answered while the arguments are still being read, before startAsInstallationUser runs, so
      // help needs neither that user nor the store.
      std::cout << kUsageText;
      return kDone;
    } else {
      args.push_back(std::move(arg));
    }
  }
  if (args.empty()) return usage();
  // As the installation's user, so what it writes stays the services'; a
  // named user that is missing leaves it root, so the value can be mended.
  if (!zv::privileges::startAsInstallationUser("zvreg", {.stayWhenUserMissing = true})) return 1;
  std::string command = args.front();
  args.erase(args.begin());
  // type starts as "sz", so only typeGiven can tell "get --type sz" from a plain get.
  if (typeGiven && command != "set") return usage("--type belongs to set");
  if (command == "get") return commandGet(args);
  if (command == "set") return commandSet(args, type);
  if (command == "delete") return commandDelete(args);
  if (command == "list") return commandList(args);
  if (command == "export") return commandExport(args);
  if (command == "import") return commandImport(args);
  if (command == "defaults") return commandDefaults(args);
  return usage("unknown command: " + command);
}
