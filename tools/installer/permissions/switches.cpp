// The permission editor's switches: the text split into arguments, the
// switch walk, the account entries with their permission letters and
// masks, the list routines and the pending-error reporter.
#include <algorithm>
#include <cstdio>

#include "tools/installer/permissions/editor_state.h"

namespace zv::installer::permissions {

const PermissionRow kPermissionTable[14] = {
    {"Synchronize", 'E', 0x100000},
    {"Take Ownership", 'D', 0x80000},
    {"Change Permission", 'C', 0x40000},
    {"Read Permission", 'B', 0x20000},
    {"Delete", 'A', 0x10000},
    {"Write Attributes", '9', 0x100},
    {"Read Attributes", '8', 0x80},
    {"Remove Subfolders and Files", '7', 0x40},
    {"List Folder / Execute File", '6', 0x20},
    {"Set Extended Attributes", '5', 0x10},
    {"Get Extended Attributes", '4', 0x8},
    {"Create Folders", '3', 0x4},
    {"Create Files", '2', 0x2},
    {"List Folder / Read Data", '1', 0x1},
};

std::string upperText(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool equalsNoCase(const std::string& a, const std::string& b) { return upperText(a) == upperText(b); }

std::string hexText(uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

namespace {

constexpr char kStraightQuote = '"';

// The quote characters that open a joined argument: the straight one and
// the typographic ones, as single Windows-1252 bytes or as UTF-8.
const char* const kQuoteCharacters[] = {"\"", "\x91", "\x92", "\x93", "\x94",
                                        "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D"};

std::string quoteAtStart(const std::string& s) {
  for (const char* q : kQuoteCharacters) {
    std::string quote(q);
    if (s.compare(0, quote.size(), quote) == 0) return quote;
  }
  return {};
}

std::string withoutStraightQuotes(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != kStraightQuote) out += c;
  return out;
}

bool isCode(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const PermissionRow& row : kPermissionTable)
    if (row.code == c) return true;
  return false;
}

bool startsSwitch(const std::string& s) { return !s.empty() && (s[0] == '/' || s[0] == '-'); }

template <typename T>
void setAt(std::vector<T>* list, size_t k, T value) {
  if (!list) return;
  if (list->size() <= k) list->resize(k + 1);
  (*list)[k] = value;
}

}  // namespace

void Editor::SplitArguments(const std::string& text) {
  ArgumentList.clear();
  std::vector<std::string> pieces;
  if (!text.empty()) {
    size_t start = 0;
    for (;;) {
      size_t blank = text.find(' ', start);
      pieces.push_back(text.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
      if (blank == std::string::npos) break;
      start = blank + 1;
    }
  }
  bool open = false;
  std::string run;
  for (const std::string& piece : pieces) {
    bool begins = !piece.empty() && piece.front() == kStraightQuote;
    bool ends = !piece.empty() && piece.back() == kStraightQuote;
    if (!open) {
      if (begins) {
        if (piece.size() > 1 && ends) {
          ArgumentList.push_back(withoutStraightQuotes(piece));
        } else if (piece.size() == 1) {
          // A lone quote is an empty argument.
          ArgumentList.push_back("");
        } else {
          open = true;
          run = withoutStraightQuotes(piece);
        }
      } else {
        ArgumentList.push_back(piece);
      }
    } else if (ends) {
      open = false;
      ArgumentList.push_back(run + (begins ? "" : " ") + withoutStraightQuotes(piece));
      run.clear();
    } else {
      run += " " + piece;
    }
  }
  ArgumentCount = ArgumentList.size();
}

std::string Editor::GetThisArg(size_t& position) {
  if (ArgumentCount == 0 || position >= ArgumentCount) return {};
  std::string argument = ArgumentList[position];
  std::string quote = quoteAtStart(argument);
  if (!quote.empty() && argument.find(quote, quote.size()) == std::string::npos && position < ArgumentCount - 1) {
    for (;;) {
      ++position;
      const std::string& next = ArgumentList[position];
      argument += " " + next;
      if (upperText(next).find(upperText(quote)) != std::string::npos || position >= ArgumentCount - 1) break;
    }
  }
  ReportPendingError("GetThisArg routine. (Msg#3801)");
  return argument;
}

ParseResult Editor::ParseSwitchText() {
  size_t position = 0;
  std::string errorText;
  ParseResult result = 3;
  bool valid = false;
  auto hasNext = [&] { return position + 1 < ArgumentCount; };
  // A one-value switch: the value when one follows that is no switch.
  auto oneValue = [&](std::string& value) {
    if (!hasNext()) return false;
    size_t at = position + 1;
    std::string candidate = GetThisArg(at);
    if (candidate.empty() || startsSwitch(candidate)) return false;
    value = candidate;
    position = at;
    return true;
  };
  if (ArgumentCount >= 2) {
    bool ended = false;
    std::string argument = GetThisArg(position);
    while (!argument.empty()) {
      std::string entryError;
      std::string word = upperText(argument);
      auto entries = [&](const std::string& name, std::vector<std::string>& names, PermissionLists* lists,
                         bool& flag) {
        if (!hasNext()) return true;
        bool ok = lists ? GetPermArg(position, names, &lists->Perms, &lists->Specs, &lists->PermMasks,
                                     &lists->SpecMasks, entryError, name, true)
                        : GetPermArg(position, names, nullptr, nullptr, nullptr, nullptr, entryError, name, false);
        if (ok) {
          flag = true;
          valid = true;
          return true;
        }
        valid = false;
        errorText = entryError;
        return false;
      };
      if (word == "/A" || word == "-A") {
        valid = false;
        errorText = std::string("Error: /A is no longer used.") + kCrLf + "Please refer to new /F and /S switches.";
        ended = true;
        break;
      } else if (word == "/F" || word == "-F") {
        sw.FilesFlag = valid = true;
      } else if (word == "/S" || word == "-S") {
        sw.SubfoldersFlag = valid = true;
      } else if (word == "/T" || word == "-T") {
        sw.TreeFlag = valid = true;
      } else if (word == "/E" || word == "-E") {
        sw.EditFlag = valid = true;
      } else if (word == "/G" || word == "-G") {
        if (!entries("/G", sw.GrantLists.Names, &sw.GrantLists, sw.GrantFlag)) {
          ended = true;
          break;
        }
      } else if (word == "/R" || word == "-R") {
        if (!entries("/R", sw.RevokeNames, nullptr, sw.RevokeFlag)) {
          ended = true;
          break;
        }
      } else if (word == "/P" || word == "-P") {
        if (!entries("/P", sw.ReplaceLists.Names, &sw.ReplaceLists, sw.ReplaceFlag)) {
          ended = true;
          break;
        }
      } else if (word == "/D" || word == "-D") {
        if (!entries("/D", sw.DenyLists.Names, &sw.DenyLists, sw.DenyFlag)) {
          ended = true;
          break;
        }
      } else if (word == "/O" || word == "-O") {
        std::string value;
        if (oneValue(value)) {
          sw.OwnerFlag = valid = true;
          sw.OwnerName = value;
        }
      } else if (word == "/I" || word == "-I") {
        if (hasNext()) {
          size_t at = position + 1;
          std::string value = upperText(GetThisArg(at));
          int mode = value == "ENABLE" ? 1 : value == "COPY" ? 2 : value == "REMOVE" ? 3 : 0;
          if (mode) {
            sw.InheritMode = mode;
            sw.InheritFlag = valid = true;
            position = at;
          }
        }
      } else if (word == "/SPEC" || word == "-SPEC") {
        size_t at = position + 1;
        std::string typed = hasNext() ? GetThisArg(at) : std::string();
        if (!typed.empty() && !startsSwitch(typed)) {
          std::string value = upperText(typed);
          static const std::pair<const char*, int> kScopes[] = {{"A", 0}, {"B", 3},  {"C", 2}, {"D", 1},
                                                                {"E", 11}, {"F", 10}, {"G", 9}};
          auto scope = std::find_if(std::begin(kScopes), std::end(kScopes),
                                    [&](const auto& s) { return value == s.first; });
          if (scope == std::end(kScopes)) {
            valid = false;
            errorText = "/SPEC switch \"" + typed + "\" is invalid" + kCrLf;
            ended = true;
            break;
          }
          sw.SpecCode = scope->second;
          sw.SpecFlag = valid = true;
          position = at;
        }
      } else if (word == "/H" || word == "HELP" || word == "\\H" || word == "-H" || word == "H" || word == "?" ||
                 word == "-?" || word == "/?" || word == "\\?") {
        return 3;
      } else if (word == "/Q" || word == "-Q") {
        sw.QuietFlag = true;
      } else if (word == "/SERVER" || word == "-SERVER") {
        std::string value;
        if (oneValue(value)) {
          sw.ServerFlag = valid = true;
          sw.ServerName = value;
        }
      } else if (word == "/USER" || word == "-USER") {
        std::string value;
        if (oneValue(value)) {
          sw.UserName = value;
          valid = true;
          if (!sw.Password.empty()) sw.CredentialsFlag = true;
        }
      } else if (word == "/PASS" || word == "-PASS") {
        std::string value;
        if (oneValue(value)) {
          sw.Password = value;
          valid = true;
          if (!sw.UserName.empty()) sw.CredentialsFlag = true;
        }
      } else if (position == 0) {
        sw.FileName = argument;
        valid = true;
      } else {
        errorText = "Error: Invalid flag " + argument + "." + kCrLf + "Please check the input and try again." + kCrLf;
        result = errorText;
        ended = true;
        break;
      }
      ++position;
      argument = GetThisArg(position);
    }
    if (!ended) result = 4;
  }
  if (!valid) result = errorText;
  if (sw.FileName.empty()) {
    errorText += std::string("Error: Required Filename missing.") + kCrLf + kCrLf +
                 "Run XCACLS with /? for usage instructions" + kCrLf;
    result = errorText;
  }
  return result;
}

bool Editor::GetPermArg(size_t& position, std::vector<std::string>& names, std::vector<std::string>* perms,
                        std::vector<std::string>* specs, std::vector<uint32_t>* permMasks,
                        std::vector<uint32_t>* specMasks, std::string& entryError, const std::string& switchName,
                        bool needsPermission) {
  bool result = false;
  size_t next = position + 1;
  std::string argument = GetThisArg(next);
  while (!argument.empty()) {
    if (startsSwitch(argument)) {
      entryError += "Error: Username entered with " + switchName + " not valid, ending script." + kCrLf;
      break;
    }
    size_t colon = argument.find(':'), semicolon = argument.find(';');
    if (needsPermission) {
      if (colon != std::string::npos) {
        std::string name = argument.substr(0, colon);
        std::string perm, spec;
        if (semicolon == std::string::npos || semicolon > colon) {
          size_t end = semicolon == std::string::npos ? std::string::npos : semicolon - colon - 1;
          perm = upperText(argument.substr(colon + 1, end));
        }
        if (semicolon != std::string::npos) spec = upperText(argument.substr(semicolon + 1));
        if (!perm.empty() && !IsPermCompatible(ConvertToOurCodes(perm))) {
          entryError += "Error: Perm entered with " + switchName + " not valid, ending script." + kCrLf;
          perm.clear();
        }
        if (!spec.empty() && !IsPermCompatible(ConvertToOurCodes(spec))) {
          entryError += "Error: Spec entered with " + switchName + " not valid, ending script." + kCrLf;
          spec.clear();
        }
        if (!perm.empty() && spec.empty() && IsPermGUI(perm)) spec = "*GUI*";
        if (perm.empty() && spec.empty()) {
          entryError += "Error: Valid Perm or Spec required when using " + switchName + ", ending script." + kCrLf;
          break;
        }
        size_t k = AddStringToArray(names, name, -1);
        setAt(perms, k, perm);
        setAt(specs, k, spec);
        setAt(permMasks, k, SECBitMask(ConvertToOurCodes(perm)));
        setAt(specMasks, k, spec == "*GUI*" ? 0u : SECBitMask(ConvertToOurCodes(spec)));
        result = true;
      }
    } else if (colon != std::string::npos) {
      entryError += "Error: User argument should not have a colon in it when using " + switchName +
                    ", ending script." + kCrLf;
    } else if (semicolon != std::string::npos) {
      entryError += "Error: User argument should not have a semicolon in it when using " + switchName +
                    ", ending script." + kCrLf;
    } else {
      AddStringToArray(names, argument, -1);
      result = true;
    }
    position = next;
    ++next;
    argument = GetThisArg(next);
  }
  ReportPendingError("Function:GetPermArg");
  return result;
}

std::string Editor::ConvertToOurCodes(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'F': out += "DCBA987654321"; break;
      case 'M': out += "BA98654321"; break;
      case 'X':
      case 'L': out += "B8641"; break;
      case 'R': out += "B841"; break;
      case 'W': out += "9532"; break;
      default: out += c;
    }
  }
  ReportPendingError("Function:ConvertToOurCodes");
  return out;
}

bool Editor::IsPermCompatible(const std::string& codes) {
  bool result = !codes.empty();
  for (char c : codes) {
    if (isCode(c)) continue;
    log("");
    log(std::string("Error: Permission Code not recognized: ") + c);
    log("");
    result = false;
  }
  ReportPendingError("Function:IsPermCompatible");
  return result;
}

bool Editor::IsPermGUI(const std::string& text) {
  bool result = !text.empty();
  for (char c : text)
    if (std::string_view("FMXLRW").find(char(std::toupper(static_cast<unsigned char>(c)))) == std::string_view::npos)
      result = false;
  ReportPendingError("Function:IsPermGUI");
  return result;
}

uint32_t Editor::SECBitMask(const std::string& codes) {
  if (codes.empty()) return 0;
  uint32_t mask = kPermissionTable[0].mask;
  for (char c : codes) {
    if (!isCode(c)) {
      log(std::string("PERM Code: \"") + c + "\" not found and will be ignored.");
      continue;
    }
    char code = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const PermissionRow& row : kPermissionTable)
      if (row.code == code) mask |= row.mask;
  }
  ReportPendingError("Function:SECBitMask");
  return mask;
}

size_t Editor::AddStringToArray(std::vector<std::string>& list, const std::string& value, long position) {
  size_t upper = list.empty() ? 0 : list.size() - 1;
  size_t at;
  if (position == -1) {
    at = ++upper;
  } else {
    at = static_cast<size_t>(position);
    upper = std::max(upper, at);
  }
  list.resize(upper + 1);
  list[at] = value;
  ReportPendingError("Function:AddStringToArray");
  return upper;
}

bool Editor::AddObjectToArray(std::vector<ObjectPtr>& list, const ObjectPtr& object, long position) {
  if (!object) return false;
  if (list.empty()) list.resize(1);
  size_t upper = list.size() - 1, at;
  if (position == -1) {
    at = upper + 1;
  } else if (position == 0) {
    at = upper == 0 && !list[0] ? 0 : upper + 1;
  } else {
    at = static_cast<size_t>(position);
  }
  if (at >= list.size()) list.resize(at + 1);
  list[at] = object;
  return !ReportPendingError("Function:AddObjectToArray");
}

bool Editor::ClearObjectArray(std::vector<ObjectPtr>& list) {
  list.assign(1, nullptr);
  ReportPendingError("Function:ClearObjectArray");
  return true;
}

bool Editor::ReportPendingError(const std::string& context) {
  if (!err) return false;
  log("Error " + std::to_string(err.number) + ": " + context);
  if (!err.description.empty()) log("Error description: " + err.description);
  err.clear();
  return true;
}

}  // namespace zv::installer::permissions
