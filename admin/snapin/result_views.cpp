// The result views: which loader fills a node's list, what its activation
// does (the virtual mailbox list, the machine node's taskpad, the diagnostic
// report), help, and the sort rules of the column kinds.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "admin/console/console_utilities.h"
#include "admin/console/error_report.h"
#include "admin/snapin/snapin_text.h"
#include "admin/snapin/zelvane_snapin.h"
#include "platform/paths.h"

namespace zv::console {

using text::endsWith;
using text::tabField;

namespace {

// Only the ASCII letters a to z change, whatever the locale, so other bytes, such as those of
// accented letters, compare by their raw values.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// string::compare may return a number of any size; the comparison's result is kept to -1, 0 or 1.
int sign(int r) { return r < 0 ? -1 : (r > 0 ? 1 : 0); }

// Strips blanks and tabs at both ends. A text of nothing else gives an empty string, which
// numericText tests for before it parses.
std::string trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(start, end - start + 1);
}

// A number as the lists show one: optional sign, digits (thousands
// separated by commas allowed), an optional fraction and exponent.
bool numericText(const std::string& raw, double& value) {
  // The commas are dropped on the way into plain, so "1,234.5" is parsed as 1234.5. The loop only
  // filters characters; strtod then decides whether they form a number, so "1-2" passes the loop
  // and still fails because strtod stops at the second sign.
  std::string text = trimmed(raw);
  if (text.empty()) return false;
  std::string plain;
  bool digit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ',') {
      // A comma needs a digit somewhere before it, so ",5" is text; the size of the groups is not
      // checked.
      if (!digit) return false;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return false;
    plain += c;
  }
  // Without a digit, texts such as "-" or "e" are refused before strtod sees them.
  if (!digit) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // make a good number fail.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(plain.c_str(), &end);
  return end && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

// A date as the console shows them: YYYY-MM-DD, optionally HH:MM:SS.
bool dateText(const std::string& raw, std::tuple<int, int, int, int, int, int>& value) {
  std::string text = trimmed(raw);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  // The extra %c catches anything behind the seconds: it makes n 7, and the text is refused. n is
  // 6 for a full date and time and 3 for a date alone.
  int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  // %2d also accepts one digit, so the length of 10 keeps "2024-1-5" from passing as a date.
  bool withTime = n == 6, dateOnly = n == 3 && text.size() == 10;
  if (!withTime && !dateOnly) return false;
  // The dashes must stand at their fixed places, which holds the date and time form to a
  // four-character year and a two-character month too.
  if (text[4] != '-' || text[7] != '-') return false;
  // February has 29 days here; the leap year test below then refuses the 29th in other years.
  // 2000-02-29 passes, 1900-02-29 does not.
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo == 2 && d == 29 && !leap) return false;
  value = {y, mo, d, h, mi, s};
  return true;
}

}  // namespace

void Zelvane::loadServerFolder(ResultView& view, const std::string& folder, const std::string& icon,
                               const std::string& listTag) {
  if (IsRemoteHost(CurrentHost)) LoadRemoteMessageList(view, folder, ".MAI", icon, listTag, true);
  else LoadFolderFileList(view, folder, "", icon, listTag, true);
}

// The first chain compares whole names, so at most one of its loaders runs. The tests after it
// stand alone and look at the end or the first tab field of the name: "nodManagement", a tab and
// "SRV1" lists the agents of SRV1. For the lists of a postoffice, the parent's display name is the
// postoffice.
void Zelvane::ResultViews_Initialize(ResultView& view) {
  ScopeItem& node = view.scopeItem();
  const std::string k = nodeName(node);
  const std::string p = node.parent() ? node.parent()->displayName : "";
  try {
    if (k == "nodMonitoring.nodServices") LoadServicesList(view);
    else if (k == "nodBadMail") loadServerFolder(view, config_.text(Setting::BadMailDirectory, CurrentHost), "1", "queueitems");
    else if (k == "nodQuarantine")
      loadServerFolder(view, config_.text(Setting::QuarantineDirectory, CurrentHost), "1", "queueitems");
    else if (k == "nodManagementDebugLog")
      loadServerFolder(view, config_.text(Setting::AdminDebugLogDirectory, CurrentHost), "16", "logitems");
    else if (k == "Zelvane") LoadServersList(view);

    if (tabField(k, 1) == "nodManagement") LoadAgentsList(view, tabField(k, 2));
    if (endsWith(k, "nodMailboxes")) {
      prepareMailboxList(view, p);
      // The text uses MailboxCount and not the rows of the list; ResultViews_Activate compares the
      // same member with the limit to choose a virtual list.
      this->view().SetStatusBarText(std::to_string(MailboxCount) + " mailboxes in postoffice " + p);
    }
    if (endsWith(k, "nodDomains")) {
      LoadDomainsList(view, p);
      this->view().SetStatusBarText(std::to_string(view.listView().count()) + " domains in postoffice " + p);
    }
    if (tabField(k, 1) == "nodDirectory") LoadDirectoryList(view, p);
  } catch (const std::exception& e) {
    ui().MsgBox(std::string("ResultViews_Initialize: ") + e.what());
    return;
  }
  // A group below a postoffice's Groups node; an error here is ignored.
  try {
    // p is empty when the node has no parent, so a match also proves that node.parent() can be
    // followed. The grandparent is then the postoffice, and the third tab field the group, as in
    // the keys AddGroupsToScope builds.
    if (endsWith(p, "Groups")) {
      ScopeItem* grandparent = node.parent()->parent();
      const std::string group = tabField(k, 3);
      LoadGroupMembersList(view, grandparent ? grandparent->displayName : "", group);
      this->view().SetStatusBarText(std::to_string(view.listView().count()) + " group members in group " + group);
    }
  } catch (const std::exception&) {
  }
}

void Zelvane::ResultViews_Activate(ResultView& view) {
  ReportErrors(ui(), {}, [&] {
    ScopeItem& node = view.scopeItem();
    const std::string k = nodeName(node);
    if (endsWith(k, "nodMailboxes") && view.hasList()) {
      ListView& list = view.listView();
      // A count equal to the limit stays loaded.
      if (MailboxCount > VirtualListLimit) {
        list.setVirtual(true);
        list.SetItemCount(MailboxCount);
      } else {
        list.setVirtual(false);
      }
    }
    if (k == "nodMachine") {
      ScopeItem* machine = FindScopeItem("nodMachine");
      if (machine && machine->tag == "xxx") {
        // The update page replaced the taskpad; this activation brings it back.
        machine->tag.clear();
        machine->DisplayNewResultView("padMachine", ScopeItem::ViewKind::Taskpad);
      }
    }
    if (k == "nodDiagnose") {
      if (IsRemoteHost(CurrentHost)) {
        // placeholder
        ui().MsgBox("Diagnostic Utility can only be run locally.");
      } else if (!zv::path::exists(diagnosticReportPath()) ||
                 ui().MsgBox("Do you wish to refresh the Diagnostic Report? If you have a large amount of postoffices "
                             "this may take some time.",
                             MsgButtons::YesNo, MsgIcon::None, "Warning") == MsgAnswer::Yes) {
        runDiagnosticUtility(false);
      }
    }
    // The rows are counted last, after the list was made virtual or not. An exception above, such
    // as a diagnostic utility that does not start, skips this text.
    view.SetDescBarText(std::to_string(console().RowCount(view)) + " object(s)");
  });
}

void Zelvane::ResultViews_Deactivate(ResultView&, bool&) {}

void Zelvane::ResultViews_Help(ResultView&, Item*) { ui().ShowHelp("zvhelp.chm::/zelvane.htm"); }

// Columns count from 1, and the first letter of the column's key picks the rule. A column out of
// range or a key of another kind leaves result as the caller set it. A scope item is compared by
// its label whatever the column.
void Zelvane::ResultViews_CompareItems(ResultView& view, Item& a, Item& b, int column, int& result) {
  ReportErrors(ui(), {.prefix = "ResultViews_CompareItems: "}, [&] {
    const auto& columns = view.listView().columns;
    if (column < 1 || column > static_cast<int>(columns.size())) return;
    const std::string& key = columns[static_cast<size_t>(column - 1)].key;
    const std::string x = a.isScopeItem() ? a.label() : a.subItem(column);
    const std::string y = b.isScopeItem() ? b.label() : b.subItem(column);
    const char kind = key.empty() ? ' ' : key[0];
    // Each kind is a strict weak order: values of the kind first, in their
    // order, then the other texts in text order.
    switch (kind) {
      case 'n': {
        double u = 0, v = 0;
        // Numbers go before all other texts because mixing the two orders would make a circle: 9
        // is below 10 as a number, "10" below "1a" as text, and "1a" below "9" as text.
        bool first = numericText(x, u), second = numericText(y, v);
        if (first && second) result = u == v ? 0 : (u < v ? -1 : 1);
        else if (first != second) result = first ? -1 : 1;
        else result = sign(upper(x).compare(upper(y)));
        break;
      }
      case 't': result = sign(upper(x).compare(upper(y))); break;
      case 'd': {
        std::tuple<int, int, int, int, int, int> u, v;
        bool first = dateText(x, u), second = dateText(y, v);
        // The tuples compare from the year down to the second. A date without a time counts as
        // midnight, so it ties with the same date at 00:00:00.
        if (first && second) result = u == v ? 0 : (u < v ? -1 : 1);
        else if (first != second) result = first ? -1 : 1;
        else result = sign(upper(x).compare(upper(y)));
        break;
      }
      default: break;
    }
  });
}

// Waits until the program ends. Only -1 is taken as a failure and thrown, for the caller to
// report; other exit codes are not looked at.
void Zelvane::runDiagnosticUtility(bool send) {
  const std::string program = zv::path::join(config_.text(Setting::ApplicationDirectory, CurrentHost), "zvdiag");
  std::vector<std::string> argv = {program, "/noshow"};
  if (send) argv.push_back("/send");
  if (ui().RunAndWait(argv) == -1)
    throw std::runtime_error("The diagnostic utility " + program + " could not be started.");
}

}  // namespace zv::console
