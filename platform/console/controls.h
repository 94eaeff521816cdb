// Controls as data: a page or dialog declares its controls in a table
// (ControlSpec rows) and handles their events; one generic renderer draws
// every surface from the same data. A program change of a control raises the
// same event a user's does (Text -> Change, a check box or entry -> Click),
// which is why pages keep a loaded flag while Initialize fills them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zv::console {

class Ui;
class ControlSurface;

enum class ControlKind {
  Label,     // a caption; its text is the label
  Text,      // a text box (password, multi-line, locked, max length, key filter)
  Check,     // a check box; value "0" or "1"
  Option,    // an option group: exactly one of its items is chosen
  Button,
  Combo,     // a drop-down list; editable: text may be typed besides the entries
  List,      // a list box; multi-select or a check-box list
  ListView,  // rows with cells under columns, optionally with check boxes
  Tree,      // rows with children
  Frame,     // a group box other controls sit in
  Date,      // a date picker, YYYY-MM-DD (or YYYY-MM-DD HH:MM:SS)
  Bar,       // a usage or progress bar: value between minimum and maximum
  Link,      // a hyperlink; the label is its text, the value its address
  Image,
  Timer,     // not drawn: while enabled it ticks (Timer event) every interval ms
             // as long as its form is shown modally; a tick may disable it
             // or unload the form (the form is not asked for an answer meanwhile)
};

// Keys a text box lets through when the user types (the KeyPress filters of
// the forms): Digits takes 0-9 only, NoSpaces drops the space.
enum class KeyFilter { Any, Digits, NoSpaces };

// The events the front ends raise (focus and key events have no front end:
// key filters and maxLength stand for the KeyPress handlers).
// ColumnClick: a list view's column header (eventItem is the 0-based column).
enum class ControlEvent { Click, Change, DblClick, ItemCheck, Timer, ColumnClick };

// Position in pixels on the page or dialog.
struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
};

// One row of a surface's control table. Use designated initializers in this
// order: {.name = "txtMaxSize", .kind = ControlKind::Text, .label = "Mailbox quota:",
//         .frame = {120, 80, 60, 20}, .keys = KeyFilter::Digits}
struct ControlSpec {
  std::string name{};
  ControlKind kind = ControlKind::Label;
  std::string label{};  // caption of labels, buttons, check boxes and frames; the label beside a box
  Frame frame{};
  int order = 0;                     // tab order; 0 keeps the table's order
  std::string text{};                  // initial text (text box, combo, date, link address)
  std::vector<std::string> items{};    // entries of option groups, combos and lists
  std::vector<std::string> buttons{};  // option groups: the name of each entry's own button
  std::vector<std::string> columns{};  // headers of a list view
  int maxLength = 0;                 // typed text is cut there; 0 = no limit
  KeyFilter keys = KeyFilter::Any;
  bool password = false;  // the value never leaves the host (see Control::kPasswordMarker)
  bool multiLine = false;
  bool locked = false;
  bool enabled = true;
  bool visible = true;
  bool multiSelect = false;  // lists and list views
  bool checkBoxes = false;   // lists and list views with a check box per entry
  bool editable = false;     // combos
  bool isDefault = false;    // the button Enter presses
  bool isCancel = false;     // the button Esc presses
  std::string container{};     // the frame it is drawn in
  std::string help{};          // a help topic of its own
  int interval{};              // timers: milliseconds between ticks
};

class Control {
 public:
  // What a front end shows for a password box holding a password, and what
  // it sends back to leave it unchanged.
  static constexpr const char* kPasswordMarker = "<password set>";

  struct Row {
    std::string key;
    std::vector<std::string> cells;
    bool checked = false;
    bool selected = false;
    std::string parent;  // tree rows: the parent row's key ("" at the top)
    std::string tag;
  };

  Control(ControlSurface& surface, const ControlSpec& spec, int order);

  const std::string& name() const { return spec_.name; }
  ControlKind kind() const { return spec_.kind; }
  const ControlSpec& spec() const { return spec_; }
  ControlSurface& surface() const { return surface_; }
  int order() const { return order_; }

  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption) { caption_ = std::move(caption); }

  // Text boxes, editable combos, dates, links. Change when it differs.
  const std::string& text() const { return text_; }
  void setText(std::string text);
  int selStart() const { return selStart_; }
  void setSelStart(int at);

  // Check boxes. Click when it differs.
  bool checked() const { return checked_; }
  void setChecked(bool on);

  // Entries of option groups, combos and lists.
  void addItem(std::string text, int64_t data = 0);
  void removeItem(int index);
  void clearItems();
  int listCount() const { return static_cast<int>(items_.size()); }
  const std::string& item(int index) const;
  int64_t itemData(int index) const;
  int findItem(std::string_view text) const;  // -1 when missing
  // Option groups: the entry whose own button has that name (-1: none).
  int buttonIndex(std::string_view name) const;
  // -1: none. Click when it differs; a combo's text follows the entry.
  int listIndex() const { return listIndex_; }
  void setListIndex(int index);
  // Multi-select lists and check-box lists (ItemCheck when a tick changes).
  bool itemSelected(int index) const;
  void setItemSelected(int index, bool on);

  // List views and trees.
  const std::vector<std::string>& columns() const { return columns_; }
  void setColumns(std::vector<std::string> columns) { columns_ = std::move(columns); }
  Row& addRow(std::string key, std::vector<std::string> cells, std::string parent = "");
  void clearRows() { rows_.clear(); }
  std::vector<Row>& rows() { return rows_; }
  const std::vector<Row>& rows() const { return rows_; }
  Row* findRow(std::string_view keyOrText);
  Row* selectedRow();  // the first selected row
  void setRowChecked(Row& row, bool on);  // ItemCheck when it changes

  // Bars.
  int value() const { return value_; }
  void setValue(int value) { value_ = value; }
  int minimum = 0;
  int maximum = 100;

  bool enabled() const { return enabled_; }
  void setEnabled(bool on) { enabled_ = on; }
  bool visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }
  bool locked() const { return locked_; }
  void setLocked(bool on) { locked_ = on; }
  int maxLength() const { return maxLength_; }
  void setMaxLength(int n) { maxLength_ = n; }
  bool password() const { return spec_.password; }
  int interval() const { return interval_; }
  void setInterval(int ms) { interval_ = ms; }

  void setFocus();

  // The entry or row index the running ItemCheck or DblClick is about.
  int eventItem() const { return eventItem_; }

  void on(ControlEvent event, std::function<void()> handler);
  // Runs the handlers of event (a nested run of the same control's handlers
  // past a fixed depth is an error, as a loop of handlers would be).
  void fire(ControlEvent event, int item = -1);

 private:
  ControlSurface& surface_;
  ControlSpec spec_;
  int order_;
  std::string caption_;
  std::string text_;
  int selStart_ = 0;
  bool checked_ = false;
  std::vector<std::string> items_;
  std::vector<int64_t> itemData_;
  std::vector<bool> itemSelected_;
  int listIndex_ = -1;
  std::vector<std::string> columns_;
  std::vector<Row> rows_;
  int value_ = 0;
  bool enabled_;
  bool visible_;
  bool locked_;
  int maxLength_;
  int interval_;
  int eventItem_ = -1;
  int firing_ = 0;
  std::vector<std::pair<ControlEvent, std::function<void()>>> handlers_;
};

// What pages and dialogs share: their controls, found by name, and the Ui
// their handlers ask through.
class ControlSurface {
 public:
  ControlSurface(std::string name, const std::vector<ControlSpec>& controls);
  virtual ~ControlSurface() = default;
  ControlSurface(const ControlSurface&) = delete;
  ControlSurface& operator=(const ControlSurface&) = delete;

  const std::string& name() const { return name_; }
  // The control of that name; a ConsoleError when there is none.
  Control& control(std::string_view name);
  // The front ends' lookup: a name (an option button's own name finds its
  // group), else a label without its "&".
  Control* findControl(std::string_view nameOrLabel);
  // In tab order.
  std::vector<Control*> controls();
  std::vector<const Control*> controls() const;

  Control* focus() const { return focus_; }
  void setFocus(Control* control) { focus_ = control; }

  // Valid while the surface is shown (a page of an open sheet, a form in
  // ShowModal).
  Ui& ui() const;
  void attachUi(Ui* ui) { ui_ = ui; }

 protected:
  void on(std::string_view control, ControlEvent event, std::function<void()> handler);
  void onClick(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::Click, std::move(handler));
  }
  void onChange(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::Change, std::move(handler));
  }
  void onDblClick(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::DblClick, std::move(handler));
  }
  void onItemCheck(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::ItemCheck, std::move(handler));
  }
  void onTimer(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::Timer, std::move(handler));
  }
  void onColumnClick(std::string_view control, std::function<void()> handler) {
    on(control, ControlEvent::ColumnClick, std::move(handler));
  }

 private:
  std::string name_;
  std::deque<Control> controls_;  // addresses stay put
  Control* focus_ = nullptr;
  Ui* ui_ = nullptr;
};

// A modal dialog. Its public routine sets it up, calls ui().ShowModal(*this)
// (through the Ui it is given) and reads the result after it was unloaded.
class Form : public ControlSurface {
 public:
  Form(std::string name, std::string caption, const std::vector<ControlSpec>& controls)
      : ControlSurface(std::move(name), controls), caption(std::move(caption)) {}

  std::string caption;

  // Form_Load: before it is first shown (it may Unload at once).
  virtual void Load() {}
  // Form_Activate: once it is shown.
  virtual void Activate() {}
  // The close box: false keeps it open.
  virtual bool QueryUnload() { return true; }
  // Form_Unload.
  virtual void Unloaded() {}

  // Closes the form: ShowModal returns once the running handler ends.
  void Unload();
  bool isOpen() const { return open_; }
  // The first enabled timer of the form (null when none ticks).
  Control* activeTimer();

  int id() const { return id_; }
  // For the Ui that shows it.
  void beginShow(int id);

 private:
  bool open_ = false;
  int id_ = 0;
};

}  // namespace zv::console
