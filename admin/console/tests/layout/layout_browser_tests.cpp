// Every property sheet and dialog of the console, drawn by the web console
// in headless chromium at 1280x800: each page of each node's sheet, and each
// dialog a menu item, a taskpad's task or a page's "..." button opens. None may show a caption
// that overflows its box or is cut, two controls over each other, or OK,
// Cancel and Apply out of reach. A screenshot of each is kept in
// <build>/artifacts/console-layout.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/browser_support.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

// What is wrong with the layout of the last element css finds (a sheet's
// window, a form's dialog), one line each. buttons: the buttons that must be
// reachable.
constexpr char kCheckLayout[] = R"JS(
const [css, buttons] = arguments;
const found = document.querySelectorAll(css);
const root = found[found.length - 1];
if (!root) return ['it is not shown'];
const out = [];
const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
const nameOf = (e) => {
  const named = e.closest('[data-control]') || e.querySelector('[data-control]');
  const text = e.textContent.trim().slice(0, 60);
  return (named ? named.dataset.control + ' ' : '') + JSON.stringify(text);
};
const outside = (inner, outer) => inner.left < outer.left - 1 || inner.right > outer.right + 1 ||
  inner.top < outer.top - 1 || inner.bottom > outer.bottom + 1;
const frame = root.getBoundingClientRect();
if (frame.left < 0 || frame.top < 0 || frame.right > innerWidth || frame.bottom > innerHeight)
  out.push('it does not fit the window: ' + [frame.left, frame.top, frame.right, frame.bottom].map(Math.round));
for (const scroller of root.querySelectorAll('.window-body, .dialog-body, .tab-panel'))
  if (scroller.scrollWidth > scroller.clientWidth + 1) out.push('it scrolls sideways');
// Captions: whole inside their own box, and not cut by a box around them.
const captions = root.querySelectorAll('.ctl.label, .box-label, .ctl.check > span, .option-item > span, ' +
  '.ctl.button, .ctl.link, .ctl.frame > legend, .tab, .buttons button');
for (const e of captions) {
  if (!shown(e) || !e.textContent.trim()) continue;
  const box = e.getBoundingClientRect();
  const range = document.createRange();
  range.selectNodeContents(e);
  const text = range.getBoundingClientRect();
  if (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1 || outside(text, box)) {
    out.push(nameOf(e) + ' overflows its box');
    continue;
  }
  for (let a = e.parentElement; a && a !== root; a = a.parentElement) {
    if (a.matches('.window-body, .dialog-body, .tab-panel')) break;
    const style = getComputedStyle(a);
    if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
    if (outside(text, a.getBoundingClientRect())) {
      out.push(nameOf(e) + ' is cut by its container');
      break;
    }
  }
}
// Controls: none over another, nor a box's label over its box.
const controls = [...root.querySelectorAll('.ctl, .ctl.option.split > .option-item')].filter((e) => shown(e));
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 &&
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1;
for (let i = 0; i < controls.length; i++) {
  for (let j = i + 1; j < controls.length; j++) {
    const [a, b] = [controls[i], controls[j]];
    if (a.contains(b) || b.contains(a)) continue;
    if (overlap(a.getBoundingClientRect(), b.getBoundingClientRect())) out.push(nameOf(a) + ' and ' + nameOf(b) + ' overlap');
  }
}
for (const box of root.querySelectorAll('.ctl.box')) {
  const label = box.querySelector(':scope > .box-label');
  const field = box.querySelector(':scope > :not(.box-label)');
  if (label && field && shown(label) && shown(field) &&
      overlap(label.getBoundingClientRect(), field.getBoundingClientRect()))
    out.push(nameOf(box) + ': its label is over its box');
}
// A frame without a caption that holds nothing shown is an empty box.
for (const frame of root.querySelectorAll('.ctl.frame')) {
  if (!shown(frame) || frame.querySelector(':scope > legend').textContent.trim()) continue;
  if (![...frame.querySelectorAll('.ctl')].some(shown)) out.push(nameOf(frame) + ' is an empty frame');
}
// OK, Cancel and Apply: in view once the dialog's own scroller has brought them there.
for (const button of [...root.querySelectorAll(buttons)].filter(shown)) {
  if (!/^(OK|Cancel|Apply|Close)$/.test(button.textContent.trim()) && !/^cmd(OK|Cancel|Apply|Close)$/i.test(button.dataset.control || ''))
    continue;
  button.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const r = button.getBoundingClientRect();
  const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  if (r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth || !hit || !button.contains(hit))
    out.push(nameOf(button) + ' cannot be reached');
}
return out;
)JS";

// Fires a request through the page's renderer: a form or a prompt it raises
// waits on the page.
constexpr char kFire[] = "window.zvConsole.request(arguments[0]); return true;";

// Drives the console's page in two ways: request sends a command and waits for its reply or a
// prompt, while kFire sends one and returns at once, for commands whose dialog holds the reply
// back. walk first collects node paths in nodes_; the test then opens the sheet, menu dialogs and
// taskpad dialogs of each, and the sheet and menu dialogs of a list's first row. Opened windows go
// through check, which measures them in the page and gathers faults in problems_, so one run
// reports them together. Each step closes what it opened before the next begins.
Json parse(const std::string& text) { return zv::parseJson(text).value_or(Json::object()); }

// "A > B [C]" becomes "A___B__C_". The cast matters because isalnum is undefined for negative
// values, which bytes above 127 become where char is signed.
std::string fileName(const std::string& text) {
  std::string out;
  for (char c : text) out += (isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  return out.substr(0, 120);
}

std::string joined(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& part : path) out += (out.empty() ? "" : " > ") + part;
  return out;
}

class ConsoleLayout : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    requireBrowser();
    // requireBrowser may skip or fail the test, but that only returns from requireBrowser itself.
    // Without this line SetUp would go on to build the store and start the console.
    if (IsSkipped() || HasFatalFailure()) return;
    freshStore();
    // The data gives the lists of the tree rows to show, which firstRow needs to find a row whose
    // sheet and menu can be opened.
    Builder()
        .postoffice("company")
        .domain("company", "example.org")
        .mailbox("company", "alice")  // no quota: no usage bar on its General page
        .mailbox("company", "bob", 2048)
        .group("company", "staff")
        .member("company", "staff", "alice@company")
        .directory("company", "Alice Smith", "alice@example.org")
        .addressMap("company", "sales@example.org", "alice@company");
    // A mailing list with a member, for the list's sheet.
    zv::console::BoundObject list("ZVAOLS.List", "");
    list.setText("AccountName", "company");
    list.setText("ListName", "news");
    list.setNumber("ListStatus", 1);
    list.setText("Description", "The company's news");
    EXPECT_EQ(list.call("AddList"), 1);
    // The member refers to its list by AccountName and ListName, so both must match the texts
    // given to the list above, and the list is added first.
    zv::console::BoundObject member("ZVAOLS.ListMember", "");
    member.setText("AccountName", "company");
    member.setText("ListName", "news");
    member.setText("Address", "alice@company");
    EXPECT_EQ(member.call("AddListMember"), 1);
    addLogin("company", "alice@company", "stored-alice-secret");
    addLogin("company", "bob@company", "stored-bob-secret");
    artifacts_ = std::string(ZV_BUILD_DIR) + "/artifacts/console-layout";
    testsupport::FreshFolder(artifacts_);
    std::printf("screenshots of the dialogs: %s\n", artifacts_.c_str());
    zv::consoleweb::WebConsoleOptions options;
    options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
    startConsole(std::move(options));
  }

  // The reply of a request, or {"asked": true} when it waits on a prompt
  // (which is then closed).
  Json request(const std::string& json) {
    // A command that raises a prompt gives no reply until the prompt is answered, so waiting for
    // the reply alone would hang. The poll looks every 50 ms for a modal layer and counts it only
    // once the console is no longer busy. Whichever comes first settles the race.
    Json reply = browser_.run(
        "const asked = new Promise((resolve) => { const poll = setInterval(() => {"
        "  if (document.querySelector('#modals .modal-layer') && !window.zvConsole.busy) {"
        "    clearInterval(poll); resolve({asked: true}); } }, 50); });"
        "return Promise.race([window.zvConsole.request(arguments[0]), asked]);",
        {parse(json)});
    if (reply.member("asked")) {
      // The prompt's text is read before closeAll removes the layer. The caller then gets an
      // object with "asked" alone, without members such as "children", "view" or "items", so
      // callers must test for those before use.
      reply = browser_.run("return {asked: document.querySelector('#modals .modal-layer').textContent};");
      closeAll();
    }
    return reply;
  }
  bool settled() { return browser_.waitIdle(); }

  // The paths of every node of the tree, each expanded.
  void walk(const std::vector<std::string>& path, int depth) {
    // A path is added before its children, so parents come first in nodes_. The limits are tested
    // after that: a node at depth 8 is listed but not expanded. The 400 limit stops expanding, not
    // the loops over children already fetched, so nodes_ can end above 400.
    nodes_.push_back(path);
    if (depth >= 8 || nodes_.size() >= 400) return;
    Json reply = request(R"({"do":"expand","path":)" + zv::writeJson(pathJson(path)) + "}");
    // A reply without "children", as after a prompt, counts as a node with none.
    for (const auto& child : reply.member("children") ? reply.member("children")->items : std::vector<Json>{}) {
      const Json* name = child.member("name");
      if (!name) continue;
      std::vector<std::string> below = path;
      below.push_back(name->text);
      walk(below, depth + 1);
    }
  }
  static Json pathJson(const std::vector<std::string>& path) {
    Json out = Json::array();
    for (const auto& part : path) out.items.push_back(Json::fromText(part));
    return out;
  }

  // what names the window both in the fault lines and in the screenshot's file name. The script
  // measures the last element that css matches, which is the upper one when dialogs are stacked.
  // Of the elements that buttons matches, it tests only those with the caption OK, Cancel, Apply
  // or Close, or a control name such as cmdOK.
  void check(const std::string& what, const std::string& css, const std::string& buttons) {
    ++checked_;
    std::fprintf(stderr, "checking %s\n", what.c_str());
    // The script asks which element lies at the middle of a button. A notice lying there would be
    // found instead, and the button reported as out of reach.
    browser_.run("window.zvConsole.clearNotices();");
    Json found = browser_.run(kCheckLayout, {Json::fromText(css), Json::fromText(buttons)});
    // Faults are gathered, not asserted, so a bad dialog does not keep the later ones from being
    // checked.
    for (const auto& line : found.items) problems_.push_back(what + ": " + line.text);
    // Taken after the script, whose scrollIntoView calls may have moved the dialog's scroller, so
    // a long dialog can appear scrolled down to its buttons.
    EXPECT_TRUE(browser_.screenshot(artifacts_ + "/" + fileName(what) + ".png")) << browser_.lastError();
  }

  // Closes what is open: prompts with their cancel choice, forms with their
  // close box, sheets with Cancel, viewers with Close.
  void closeAll() {
    // Each round closes one thing, the topmost modal layer before a sheet and a sheet before a
    // viewer, because a sheet may lie under the prompts it raised. Closing one may also raise
    // another, so the loop looks again until nothing is found, for twelve rounds at most.
    for (int round = 0; round < 12; ++round) {
      // The answers are tried in the order cancel, no, ok, so a question is declined wherever it
      // can be and the walk does not carry out what it asks. A layer with none of these buttons is
      // closed by its title bar.
      Json left = browser_.run(R"JS(
        const layers = document.querySelectorAll('#modals .modal-layer');
        const top = layers[layers.length - 1];
        if (top) {
          const choice = ['cancel', 'no', 'ok'].map((a) => top.querySelector('button[data-answer=' + a + ']')).find((b) => b);
          (choice || top.querySelector('.dialog-title .close')).click();
          return true;
        }
        const sheet = document.querySelector('.window.sheet [data-sheet-button=cancel]');
        if (sheet) { sheet.click(); return true; }
        const viewer = document.querySelector('.window .window-title .close');
        if (viewer) { viewer.click(); return true; }
        return false;)JS");
      ASSERT_TRUE(settled()) << "the console did not settle";
      if (!(left.kind == Json::Kind::Boolean && left.boolean)) return;
    }
    FAIL() << "the dialogs would not close";
  }

  bool formShown() { return browser_.run("return !!document.querySelector('#modals .dialog.form');").boolean; }

  // A form opened by what was done last: checked, then closed.
  void checkForm(const std::string& what) {
    // kFire returned without waiting, so the form may not be on the page until the console has
    // settled.
    ASSERT_TRUE(settled());
    // A prompt sits in a modal layer too but is not a form, so it is closed without being
    // measured.
    if (formShown()) check(what, "#modals .dialog.form", ".ctl.button");
    closeAll();
  }

  // The first row of the node's list ("" when it shows none).
  std::string firstRow(const std::vector<std::string>& path) {
    Json reply = request(R"({"do":"select","path":)" + zv::writeJson(pathJson(path)) + R"(,"first":1,"count":5})");
    const Json* view = reply.member("view");
    const Json* rows = view ? view->member("rows") : nullptr;
    // rowRef_ keeps its former value here. That does no harm as long as the caller passes the
    // empty result on, because target then leaves the rows out.
    if (!rows || rows->items.empty()) return "";
    const Json& row = rows->items.front();
    const Json* cells = row.member("cells");
    std::string text = cells && !cells->items.empty() ? cells->items.front().text : "";
    // A row is named as the page names it: by its key, else by its place in
    // a virtual list, else by its first cell.
    if (row.member("key") && !row.member("key")->text.empty()) rowRef_ = treetest::quoted(row.member("key")->text);
    else if (view->member("virtual") && view->member("virtual")->boolean) rowRef_ = R"({"index":1})";
    else rowRef_ = treetest::quoted(text);
    // An empty result means no row, so a row whose first cell has no text is called "1". This name
    // serves messages and the comparison with node names; requests use rowRef_.
    return text.empty() ? "1" : text;
  }

  // What a request names: the node, and the row when there is one.
  std::string target(const std::vector<std::string>& path, const std::string& row) {
    // Builds members without the braces, to be placed inside a larger object: path {"A"} with
    // rowRef_ "k" in quotes gives "path":["A"],"rows":["k"]. row only tells whether there is a
    // row, and the reference itself comes from rowRef_, so the last call of firstRow must have
    // been for this same path.
    std::string out = R"("path":)" + zv::writeJson(pathJson(path));
    if (!row.empty()) out += R"(,"rows":[)" + rowRef_ + "]";
    return out;
  }

  void checkDialogsOfMenu(const std::vector<std::string>& path, const std::string& row) {
    Json menu = request(R"({"do":"menu",)" + target(path, row) + "}");
    for (const auto& item : menu.member("items") ? menu.member("items")->items : std::vector<Json>{}) {
      const Json* caption = item.member("caption");
      const Json* enabled = item.member("enabled");
      // Only captions ending in "..." are followed; other items are left alone, as they may act at
      // once. The length is tested first because size() - 3 would wrap round on a shorter caption
      // and make substr throw.
      if (!caption || caption->text.size() < 3 || caption->text.substr(caption->text.size() - 3) != "...") continue;
      // An item that does not say whether it is enabled is taken as enabled.
      if (enabled && enabled->kind == Json::Kind::Boolean && !enabled->boolean) continue;
      // request would not do here: it would take the form for a prompt and close it before it
      // could be measured.
      browser_.run(kFire, {parse(R"({"do":"click",)" + target(path, row) + R"(,"item":)" +
                                 quoted(item.member("name")->text) + "}")});
      checkForm(joined(path) + (row.empty() ? "" : " (" + row + ")") + " " + caption->text);
      // A fatal assertion leaves only the function it stands in, so each caller has to look for
      // the failure and stop as well.
      if (HasFatalFailure()) return;
    }
  }

  // The dialogs the node's taskpad opens.
  void checkDialogsOfTasks(const std::vector<std::string>& path) {
    Json reply = request(R"({"do":"select","path":)" + zv::writeJson(pathJson(path)) + "}");
    const Json* view = reply.member("view");
    if (!view || text(view->member("kind")) != "taskpad" || !view->member("tasks")) return;
    // Tasks are not filtered by their caption as menu items are. Each one is run, and checkForm
    // measures only what turns out to be a form.
    for (const auto& task : view->member("tasks")->items) {
      browser_.run(kFire, {parse(R"({"do":"task","path":)" + zv::writeJson(pathJson(path)) + R"(,"task":)" +
                                 treetest::quoted(text(task.member("key"))) + "}")});
      checkForm(joined(path) + " task " + text(task.member("text")));
      if (HasFatalFailure()) return;
    }
  }

  void checkSheet(const std::vector<std::string>& path, const std::string& row = "") {
    // Waiting for the reply works here because a sheet is a window of its own and not a modal
    // layer, so request does not mistake it for a prompt.
    Json reply = request(R"({"do":"verb","verb":"properties",)" + target(path, row) + "}");
    ASSERT_TRUE(settled());
    // Having no sheet is no fault. It is logged for a row only, with the reference used, since a
    // wrong reference would look the same.
    if (!browser_.run("return !!document.querySelector('.window.sheet');").boolean) {
      if (!row.empty()) std::fprintf(stderr, "no sheet for %s (%s): %s\n", joined(path).c_str(), rowRef_.c_str(), zv::writeJson(reply).c_str());
      closeAll();
      return;
    }
    Json tabs = browser_.run("return [...document.querySelector('.window.sheet').querySelectorAll('.tab')]"
                             ".map((t) => t.textContent);");
    // Pages are chosen by their place, so two tabs with the same caption are both visited.
    for (size_t i = 0; i < tabs.items.size(); ++i) {
      const std::string page = tabs.items[i].text;
      browser_.run("document.querySelector('.window.sheet').querySelectorAll('.tab')[arguments[0]].click();",
                   {Json::fromInteger(static_cast<int64_t>(i))});
      ASSERT_TRUE(settled());
      // A page may ask something as it is shown.
      if (browser_.run("return !!document.querySelector('#modals .modal-layer');").boolean) {
        // closeAll takes the sheet away with the prompt, so the remaining pages cannot be shown
        // any more.
        closeAll();
        return;
      }
      const std::string what = joined(path) + (row.empty() ? "" : " (" + row + ")") + " [" + page + "]";
      check(what, ".window.sheet", "[data-sheet-button]");
      // The dialogs its "..." buttons open.
      Json buttons = browser_.run(
          "return [...document.querySelector('.window.sheet .tab-panel').querySelectorAll('.ctl.button')]"
          ".filter((b) => !b.disabled && b.getClientRects().length && b.textContent.trim().endsWith('...'))"
          ".map((b) => b.dataset.control);");
      for (const auto& button : buttons.items) {
        if (skippedButtons().count(button.text)) continue;
        // The button is looked up again by its control name, as a dialog opened before it may have
        // changed the page. If it has gone, nothing is clicked and no form is found.
        browser_.run("const b = document.querySelector('.window.sheet .tab-panel [data-control=\"' + arguments[0] + '\"]');"
                     "if (b) b.click();",
                     {button});
        ASSERT_TRUE(settled());
        if (formShown()) check(what + " " + button.text, "#modals .dialog.form", ".ctl.button");
        // Close what it opened, down to the sheet.
        for (int round = 0; round < 6; ++round) {
          // closeAll would close the sheet as well, which the next button and the next page still
          // need. This loop touches modal layers only and ends when none is left.
          bool open = browser_.run(R"JS(
            const layers = document.querySelectorAll('#modals .modal-layer');
            const top = layers[layers.length - 1];
            if (!top) return false;
            const choice = ['cancel', 'no', 'ok'].map((a) => top.querySelector('button[data-answer=' + a + ']')).find((b) => b);
            (choice || top.querySelector('.dialog-title .close')).click();
            return true;)JS").boolean;
          ASSERT_TRUE(settled());
          if (!open) break;
        }
        // Closing a dialog may have taken the sheet with it, and then there is no page left to go
        // on with.
        if (!browser_.run("return !!document.querySelector('.window.sheet');").boolean) return;
      }
    }
    closeAll();
  }

  // Buttons whose work is not a dialog of their own: they run or choose a
  // file on the administered machine.
  static const std::set<std::string>& skippedButtons() {
    static const std::set<std::string> names = {};
    return names;
  }

  std::string artifacts_;
  // JSON text, quotes included, because target pastes it into the request unchanged.
  std::string rowRef_;  // the row firstRow found, as a request names it
  std::vector<std::vector<std::string>> nodes_;
  std::vector<std::string> problems_;
  int checked_ = 0;
};

TEST_F(ConsoleLayout, EverySheetAndDialogFitsTheWindowAndShowsItsCaptionsWhole) {
  if (!ready_) return;
  walk({"Zelvane Management"}, 0);
  // If expanding failed, the loop below would have little to visit and pass without having looked
  // at much. The count of checked windows at the end guards against the same.
  ASSERT_GT(nodes_.size(), 20u);
  for (const auto& path : nodes_) {
    checkSheet(path);
    if (HasFatalFailure()) return;
    checkDialogsOfMenu(path, "");
    if (HasFatalFailure()) return;
    checkDialogsOfTasks(path);
    if (HasFatalFailure()) return;
    // A row of its list that is no node of the tree: its sheet and its dialogs.
    std::string row = firstRow(path);
    bool node = false;
    // A row counts as a node when some path is one part longer than this one and ends in the row's
    // text: for a path of two parts, a path of three whose last part is "news" matches the row
    // "news". Such a row is passed over because the outer loop visits nodes themselves.
    for (const auto& other : nodes_) node = node || (other.size() == path.size() + 1 && other.back() == row);
    if (row.empty() || node) continue;
    checkSheet(path, row);
    if (HasFatalFailure()) return;
    checkDialogsOfMenu(path, row);
    if (HasFatalFailure()) return;
  }
  std::printf("%d sheet pages and dialogs checked over %zu nodes\n", checked_, nodes_.size());
  EXPECT_GT(checked_, 40);
  std::string all;
  for (const auto& line : problems_) all += line + "\n";
  // The faults are joined beforehand so that this one failure shows the whole list.
  EXPECT_TRUE(problems_.empty()) << problems_.size() << " faults:\n" << all;
}

}  // namespace
}  // namespace treetest
