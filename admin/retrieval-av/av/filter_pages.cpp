// ppgGeneral, ppgPlugins, ppgBayesian, ppgTraining and the two address
// list dialogs (frmHoneypot, frmHam).
#include <cctype>

#include "admin/common/email_address.h"
#include "admin/console/address_text.h"
#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/console/list_editor.h"
#include "admin/console/ui_messages.h"
#include "admin/retrieval-av/av/filter_page.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

// ---- The base.

class FilterPage::Store : public SettingStore {
 public:
  // Only the host is copied. The config is held by reference, so it has to stay alive for as long
  // as settings are read or written through the store; FilterPage owns both.
  Store(const FilterConfig& config, std::string host) : config_(config), host_(std::move(host)) {}
  // The rows of a page name no filter and no server. These four methods add kMtaFilter and host_
  // to every call, so a new row needs nothing but its setting.
  int32_t number(const settings::Setting& setting) const override { return config_.number(kMtaFilter, setting, host_); }
  std::string text(const settings::Setting& setting) const override { return config_.text(kMtaFilter, setting, host_); }
  // Const although it writes: the store holds no values itself and passes the write on to the
  // config.
  void setNumber(const settings::Setting& setting, int32_t value) const override {
    config_.setNumber(kMtaFilter, setting, value, host_);
  }
  void setText(const settings::Setting& setting, const std::string& value) const override {
    config_.setText(kMtaFilter, setting, value, host_);
  }

 private:
  const FilterConfig& config_;
  std::string host_;
};

FilterPage::FilterPage(std::string name, const std::vector<ControlSpec>& controls, std::string helpTopic,
                       PageTexts texts)
    : BoundPage(std::move(name), controls, std::move(helpTopic), std::move(texts)) {}

// Defined here because the header only declares Store; deleting it through the unique_ptr needs
// the complete class, which only this file has.
FilterPage::~FilterPage() = default;

// Builds the chain a page works through: the registry is made first, the config from the registry,
// the store from the config. The reference returned points into store_, so it holds until the next
// Attach or the end of the page.
const SettingStore& FilterPage::Attach(PageData& data) {
  // A page that is attached again may show the notice once more.
  noticeShown_ = false;
  // Set before the store is built, which takes its own copy. remote() and the pages' dialogs read
  // the member itself, so both see the same server.
  host_ = data.as<PageContextDictionary>()["host"];
  registry_ = std::make_unique<ServiceRegistry>(kFilterRegistry, MessagesOn(ui()), kAvLibrary);
  config_ = std::make_unique<FilterConfig>(*registry_);
  IsTabKeyPressed();
  // Comes after the config, which the store refers to. Changing host_ later would not reach this
  // store; another server means another Attach.
  store_ = std::make_unique<Store>(*config_, host_);
  return *store_;
}

// Run by the apply action of RestartRow. Edit and apply shows the box; a second edit and apply
// finds noticeShown_ set and shows nothing, until Attach clears it.
void FilterPage::RestartNotice() {
  if (!restart_ || noticeShown_) return;
  // Set before the box opens, so a further call made while the box is up returns at the test
  // above.
  noticeShown_ = true;
  ui().MsgBox(kRestartNotice, MsgButtons::Ok, MsgIcon::Information, "Warning");
}

// Depends on host_, which is empty until Attach. That is why the pages ask it in the load action
// of a row and not in their constructors.
bool FilterPage::remote() const { return IsRemoteHost(host_); }

bool IsAcceptableListAddress(const std::string& entry) {
  // The loop variable is unsigned because std::iscntrl is undefined for negative values, which a
  // plain char can have for bytes above 127.
  for (unsigned char c : entry)
    if (c == ',' || c == '[' || c == ']' || c == ' ' || std::iscntrl(c)) return false;
  // The search is limited to position 0, so it only tests the beginning. "*@example.com" passes
  // here as a whole domain; "x*@example.com" does not match and goes to IsValidEmailAddress.
  return entry.rfind("*@", 0) == 0 || IsValidEmailAddress(entry);
}

namespace {

constexpr char kFilteringHelp[] = "zvhelp.chm::/messagefiltering.htm";
constexpr char kBayesianHelp[] = "zvhelp.chm::/bayesianfiltering.htm";

// ---- ppgGeneral.

class ppgGeneral : public FilterPage {
 public:
  // The click handler only marks the page as changed; the value travels through the bound row. The
  // setting belongs to content_filters, but it passes through the page's store like the others and
  // so is read and written under kMtaFilter.
  ppgGeneral() : FilterPage("ppgGeneral", kControls, kFilteringHelp, FilterTexts()) {
    onClick("chkEnableVirusChecking", [this] { Changed(); });
    Bind({
        {.control = "chkEnableVirusChecking", .setting = &settings::content_filters::Enabled, .shown = Shown::Check},
        RestartRow(),
    });
  }

 private:
  // Static because the base constructor reads the table before any ordinary member of this class
  // exists. The names are the keys that control(), onClick and Bind look up, so a renamed control
  // has to be renamed in all of them.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraFilterProcessing", .kind = ControlKind::Frame, .label = "Filter Processing",
       .frame = {8, 8, 360, 140}},
      {.name = "chkEnableVirusChecking", .kind = ControlKind::Check,
       .label = "Enable the processing of system filters for this server", .frame = {16, 28, 340, 20},
       .container = "fraFilterProcessing"},
      {.name = "lblFilterProcessing", .kind = ControlKind::Label,
       .label = "The Zelvane Filter handles the processing of filters, and needs to be enabled in order to run any "
                "filters that have been configured. If you uncheck this setting any defined system filters will not "
                "be processed.",
       .frame = {16, 56, 340, 80}, .container = "fraFilterProcessing"},
  };
  Control& chkEnableVirusChecking = control("chkEnableVirusChecking");
};

// ---- ppgPlugins.

class ppgPlugins : public FilterPage {
 public:
  // Two folder paths and the switch for the first. The log path and its button follow the check
  // box, through followLogBox; the scratch path stands on its own and stays enabled.
  ppgPlugins() : FilterPage("ppgPlugins", kControls, kFilteringHelp, FilterTexts()) {
    onClick("chkActivityLog", [this] {
      followLogBox();
      Changed();
    });
    onChange("txtActivityLogPath", [this] { Changed(); });
    onChange("txtScratch", [this] { Changed(); });
    onClick("cmdBrowseActivity", [this] { browse(txtActivityLogPath); });
    onClick("cmdSelectScratch", [this] { browse(txtScratch); });
    namespace filter = settings::mtafilter;
    // The first row stores nothing and only adjusts the buttons at loading. The check box row
    // calls followLogBox afterwards, so the path box agrees with a loaded value that nobody
    // clicked. The condition of the path row reads the check box as it stands, not the stored
    // setting, so the check box row belongs before it.
    Bind({
        {.load =
             [this] {
               // For a remote server both Browse buttons disappear and the paths can only be
               // typed; for a local one the row does nothing.
               if (!remote()) return;
               cmdBrowseActivity.setVisible(false);
               cmdSelectScratch.setVisible(false);
             },
         .applies = false},
        {.control = "chkActivityLog", .setting = &filter::ActivityLogEnabled, .shown = Shown::Check,
         .after = [this] { followLogBox(); }},
        {.control = "txtActivityLogPath", .setting = &filter::ActivityLogDirectory, .shown = Shown::Text,
         .when = [this] { return chkActivityLog.checked(); }},
        // MTAFILTER's own scratch folder.
        {.control = "txtScratch", .setting = &settings::content_filter::AntivirusScratchDirectory,
         .shown = Shown::Text},
        RestartRow(),
    });
  }

 private:
  // Called after loading and on each click, so the state of the two controls is decided in one
  // place. It only enables or disables them: the path typed stays in the box when logging is
  // switched off and is there again when it is switched on.
  void followLogBox() {
    txtActivityLogPath.setEnabled(chkActivityLog.checked());
    cmdBrowseActivity.setEnabled(chkActivityLog.checked());
  }

  // Shared by both Browse buttons. The dialog starts from the folder now in the box and is given
  // the page's host; an empty answer leaves the box as it was, so a path is not wiped out when no
  // folder is chosen.
  void browse(Control& box) {
    const std::string folder = frmDirSelection::SelectDir(ui(), box.text(), host_);
    if (!folder.empty()) box.setText(folder);
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraLogging", .kind = ControlKind::Frame, .label = "Logging", .frame = {8, 8, 360, 110}},
      {.name = "lblLogging", .kind = ControlKind::Label,
       .label = "Zelvane can optionally log filter processing activity to a designated log file.",
       .frame = {16, 24, 340, 30}, .container = "fraLogging"},
      {.name = "chkActivityLog", .kind = ControlKind::Check, .label = "Enable Filter Activity Logging",
       .frame = {16, 56, 300, 20}, .container = "fraLogging"},
      {.name = "lblActivityPath", .kind = ControlKind::Label, .label = "Path:", .frame = {16, 86, 40, 16},
       .container = "fraLogging"},
      {.name = "txtActivityLogPath", .kind = ControlKind::Text, .label = "Path:", .frame = {60, 84, 220, 20},
       .container = "fraLogging"},
      {.name = "cmdBrowseActivity", .kind = ControlKind::Button, .label = "Browse", .frame = {288, 82, 70, 24},
       .container = "fraLogging"},
      {.name = "fraScratch", .kind = ControlKind::Frame, .label = "Scratch Directory", .frame = {8, 126, 360, 100}},
      {.name = "lblScratch", .kind = ControlKind::Label,
       .label = "Please specify a directory location that Zelvane can use to extract messages whilst being "
                "processed by filters. ",
       .frame = {16, 142, 340, 40}, .container = "fraScratch"},
      {.name = "lblScratchPath", .kind = ControlKind::Label, .label = "Path:", .frame = {16, 192, 40, 16},
       .container = "fraScratch"},
      {.name = "txtScratch", .kind = ControlKind::Text, .label = "Scratch path:", .frame = {60, 190, 220, 20},
       .container = "fraScratch"},
      {.name = "cmdSelectScratch", .kind = ControlKind::Button, .label = "Browse", .frame = {288, 188, 70, 24},
       .container = "fraScratch"},
  };
  // These references are set after the base has made the controls and before the constructor's
  // body runs, so the handlers and rows set up there can use them.
  Control& chkActivityLog = control("chkActivityLog");
  Control& txtActivityLogPath = control("txtActivityLogPath");
  Control& cmdBrowseActivity = control("cmdBrowseActivity");
  Control& txtScratch = control("txtScratch");
  Control& cmdSelectScratch = control("cmdSelectScratch");
};

// ---- ppgBayesian.

// The option group top to bottom: the buttons of index 2, 0 and 1.
const std::vector<std::string> kCalculationMethods = {
    "Measure highest and lowest percentiles of the most frequent tokens (recommended)",
    "Measure all tokens in message (requires large dictionary)",
    "Measure tokens within the highest and lowest percentiles (small dictionary)",
};

class ppgBayesian : public FilterPage {
 public:
  ppgBayesian() : FilterPage("ppgBayesian", kControls, kBayesianHelp, FilterTexts()) {
    // Gives the group a selection before any setting is loaded: position 0, the recommended
    // method, which is stored as mode 2 and not 0.
    optCalculationMethod.setListIndex(0);
    onClick("optCalculationMethod", [this] { Changed(); });
    onClick("chkProcessHTML", [this] { Changed(); });
    onChange("txtDictionaryPath", [this] { Changed(); });
    onClick("cmdSelect", [this] { select(); });
    namespace filter = settings::mtafilter;
    // The position in the group and the stored mode differ. A stored 0 selects the second entry,
    // "Measure all tokens", and picking the first entry writes 2. The texts in
    // kCalculationMethods, the button names in kControls and the values here must therefore keep
    // one common order; moving an entry in just one of them would store another method than the
    // one shown.
    Bind({
        {.load = [this] { if (remote()) cmdSelect.setVisible(false); }, .applies = false},
        // The entries top to bottom: the modes 2, 0 and 1.
        {.control = "optCalculationMethod", .setting = &filter::BayesianCalculationMode, .shown = Shown::Option,
         .values = {2, 0, 1}, .otherwise = 0},
        {.control = "chkProcessHTML", .setting = &filter::BayesianProcessHTML, .shown = Shown::Check},
        {.control = "txtDictionaryPath", .setting = &filter::BayesianFilteringDefaultDictionary, .shown = Shown::Text},
        RestartRow(),
    });
  }

 private:
  // Picks a dictionary file for the path box. The button is hidden for a remote server, so the
  // chooser opens only for a local one.
  void select() {
    try {
      FileChoice choice;
      // Label and pattern alternate between the bars, which makes two choices: *.tab first, then
      // *.xml.
      choice.filter = "Dictionary files (*.tab)|*.tab|XML Dictionary files (*.xml)|*.xml";
      choice.initial = txtDictionaryPath.text();
      const std::string chosen = ui().ChooseFile(choice);
      // An empty name means nothing was chosen, and the present path is kept.
      if (!chosen.empty()) txtDictionaryPath.setText(chosen);
    } catch (const std::exception&) {
      // A chooser that fails changes nothing.
    }
  }

  // Copies kCalculationMethods while static data is being initialised, so that list has to stay
  // defined above this class.
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraDictionary", .kind = ControlKind::Frame, .label = "Dictionary", .frame = {8, 8, 360, 96}},
      {.name = "lblDictionary", .kind = ControlKind::Label,
       .label = "The dictionary is the file you have created by training the Bayesian filter with good and spam "
                "emails.",
       .frame = {16, 24, 340, 30}, .container = "fraDictionary"},
      {.name = "lblDictionaryPath", .kind = ControlKind::Label, .label = "Dictionary:", .frame = {16, 66, 70, 16},
       .container = "fraDictionary"},
      {.name = "txtDictionaryPath", .kind = ControlKind::Text, .label = "Dictionary:", .frame = {90, 64, 190, 20},
       .container = "fraDictionary"},
      {.name = "cmdSelect", .kind = ControlKind::Button, .label = "Select...", .frame = {288, 62, 70, 24},
       .container = "fraDictionary"},
      {.name = "fraOptions", .kind = ControlKind::Frame, .label = "Options", .frame = {8, 112, 360, 50}},
      {.name = "chkProcessHTML", .kind = ControlKind::Check, .label = "Process HTML content in messages",
       .frame = {16, 132, 300, 20}, .container = "fraOptions"},
      {.name = "fraCalculation", .kind = ControlKind::Frame, .label = "Spam Calculation Method",
       .frame = {8, 170, 360, 100}},
      {.name = "optCalculationMethod", .kind = ControlKind::Option, .frame = {16, 188, 340, 76},
       .items = kCalculationMethods,
       .buttons = {"optCalculationMethod(2)", "optCalculationMethod(0)", "optCalculationMethod(1)"},
       .container = "fraCalculation"},
  };
  Control& txtDictionaryPath = control("txtDictionaryPath");
  Control& cmdSelect = control("cmdSelect");
  Control& chkProcessHTML = control("chkProcessHTML");
  Control& optCalculationMethod = control("optCalculationMethod");
};

// ---- The address list dialogs.

struct AddressListKind {
  // What distinguishes one address list dialog from the other: the form's name, its title, the
  // text at its top and the pair of functions that read and write the list. AddressListForm holds
  // all the rest.
  const char* name;
  const char* caption;
  const char* explanation;
  // Plain function pointers, which only lambdas without captures convert to; this is why config
  // and host are passed in on each call.
  std::string (*get)(const FilterConfig&, const std::string& host);
  void (*set)(const FilterConfig&, const std::string& value, const std::string& host);
};

// The two functions must name the same stored list, or OK would write somewhere else than fill()
// read.
const AddressListKind kHoneypot{
    "frmHoneypot", "Honeypot Addresses",
    "If you configure an email address locally to collect spam, you can use this below to be sampled.",
    [](const FilterConfig& config, const std::string& host) { return config.GetKnownSpammerAddresses(host); },
    [](const FilterConfig& config, const std::string& value, const std::string& host) {
      config.SetKnownSpammerAddresses(value, host);
    }};
// Same dialog over the good mail addresses. The *@ form its text describes is the one
// IsAcceptableListAddress lets through by its beginning.
const AddressListKind kHam{
    "frmHam", "Ham Addresses",
    "Enter the ham addresses below. These need to be the SMTP address of valid users on this server which use SMTP "
    "authentication to send email. To enter all users of a domain, enter *@ followed by the domain "
    "(*@example.com).",
    [](const FilterConfig& config, const std::string& host) { return config.GetGoodMailAddresses(host); },
    [](const FilterConfig& config, const std::string& value, const std::string& host) {
      config.SetGoodMailAddresses(value, host);
    }};

// Edits a copy of a stored list. fill() splits the stored text into the list box, the ListEditor
// adds and removes entries there, and only OK joins them again and writes them back; Cancel just
// closes, so the stored list stays as it was.
class AddressListForm : public Form {
 public:
  AddressListForm(const AddressListKind& kind, const FilterConfig& config, const std::string& host)
      : Form(kind.name, kind.caption, controlsOf(kind)),
        kind_(kind),
        config_(config),
        host_(host),
        editor_(*this, {.list = "lstAddresses",
                        .add = "cmdAdd",
                        .remove = "cmdRemove",
                        .ask = [this] { return ask(); },
                        .accept =
                            [this](const std::string& entry) {
                              // Refuses an entry before it reaches the list. OK does not check
                              // again, so this is the one place that keeps separators out of the
                              // joined text.
                              if (IsAcceptableListAddress(entry)) return true;
                              ui().MsgBox("You must enter a valid email address.", MsgButtons::Ok, MsgIcon::Warning,
                                          "Error");
                              return false;
                            },
                        .confirm = "Are you sure you wish to remove the selected address?",
                        .confirmTitle = "Remove address"}) {
    // Rebuilds the whole list from the box and replaces the stored one. The write happens at once
    // and does not wait for the page's apply.
    onClick("cmdOK", [this] {
      std::string joined;
      for (int i = 0; i < lstAddresses.listCount(); ++i) {
        // The comma goes between entries, not after them: two entries give one comma, one entry
        // none. An empty box gives an empty text, which fill() reads back as no entries.
        if (i > 0) joined += ",";
        joined += SMTPAddressOf(lstAddresses.item(i));
      }
      kind_.set(config_, joined, host_);
      Unload();
    });
    onClick("cmdCancel", [this] { Unload(); });
  }

  // The reverse of the OK handler. With "x,y" the first pass finds the comma at 1, adds "x" and
  // goes on from 2; the second finds none, adds the rest, "y", and stops.
  void fill() {
    const std::string stored = kind_.get(config_, host_);
    // Without this return an empty list would show one blank entry, since the loop adds an item
    // before it tests for the end.
    if (stored.empty()) return;
    size_t from = 0;
    for (;;) {
      const size_t at = stored.find(',', from);
      lstAddresses.addItem(StripSMTPAddress(stored.substr(from, at == std::string::npos ? std::string::npos : at - from)));
      if (at == std::string::npos) break;
      from = at + 1;
    }
  }

 private:
  // Gives an empty text for a cancelled box, so the editor needs no separate sign for it; OK on an
  // empty box gives the same.
  std::string ask() {
    bool cancelled = false;
    const std::string answer = ui().InputBox("Please enter the email address:", "Add address", "", &cancelled);
    return cancelled ? std::string() : answer;
  }

  // A function and not a table like those of the pages, because the explanation depends on the
  // kind. It is static since it runs while the base is being constructed, when no member can be
  // used yet.
  static std::vector<ControlSpec> controlsOf(const AddressListKind& kind) {
    return {
        {.name = "lblExplanation", .kind = ControlKind::Label, .label = kind.explanation, .frame = {8, 8, 330, 48}},
        {.name = "lblAddresses", .kind = ControlKind::Label, .label = "Addresses:", .frame = {8, 62, 100, 16}},
        {.name = "lstAddresses", .kind = ControlKind::List, .label = "Addresses:", .frame = {8, 80, 240, 160}},
        {.name = "cmdAdd", .kind = ControlKind::Button, .label = "Add...", .frame = {258, 80, 80, 24}},
        {.name = "cmdRemove", .kind = ControlKind::Button, .label = "Remove", .frame = {258, 110, 80, 24}},
        {.name = "cmdOK", .kind = ControlKind::Button, .label = "OK", .frame = {174, 250, 80, 24}, .isDefault = true},
        {.name = "cmdCancel", .kind = ControlKind::Button, .label = "Cancel", .frame = {258, 250, 80, 24},
         .isCancel = true},
    };
  }

  // A reference is enough: both kinds are constants of this file and outlive every form.
  const AddressListKind& kind_;
  // The page's own config, which has to remain while the form is open; EditAddresses ends before
  // the click handler that passed it in returns.
  const FilterConfig& config_;
  std::string host_;
  Control& lstAddresses = control("lstAddresses");
  // Initialised last, when the controls it is given by name already exist. Its callbacks use ui(),
  // so they rely on attachUi having been called before the form is shown.
  ListEditor editor_;
};

// The form lives only in this call. The user interface is attached and the list filled before
// ShowModal; there is no result to return, because OK has already stored the list.
void EditAddresses(Ui& ui, const AddressListKind& kind, const FilterConfig& config, const std::string& host) {
  AddressListForm form(kind, config, host);
  form.attachUi(&ui);
  form.fill();
  ui.ShowModal(form);
}

// ---- ppgTraining.

class ppgTraining : public FilterPage {
 public:
  // Only the check box is a bound setting that waits for apply. The two address lists are stored
  // by their dialogs when OK is pressed, and editing them does not call Changed().
  ppgTraining() : FilterPage("ppgTraining", kControls, kBayesianHelp, FilterTexts()) {
    onClick("chkEnabled", [this] { Changed(); });
    // config() and host_ are read at the click and not when the handler is set up: in the
    // constructor there is no config yet, and Attach may replace it later.
    onClick("cmdEditHoneyPot", [this] { EditAddresses(ui(), kHoneypot, config(), host_); });
    onClick("cmdEditHam", [this] { EditAddresses(ui(), kHam, config(), host_); });
    Bind({
        {.control = "chkEnabled", .setting = &settings::mtafilter::BayesianTrainingMode, .shown = Shown::Check},
        RestartRow(),
    });
  }

 private:
  static inline const std::vector<ControlSpec> kControls = {
      {.name = "lblTraining", .kind = ControlKind::Label,
       .label = "Zelvane can auto-train the Bayesian filter by sampling good and bad email passing through the "
                "server. To do this, good and bad email addresses need to be nominated.",
       .frame = {8, 8, 360, 44}},
      {.name = "chkEnabled", .kind = ControlKind::Check, .label = "Enable auto-training", .frame = {8, 56, 300, 20}},
      {.name = "lblNote", .kind = ControlKind::Label,
       .label = "Note: In order to train you must also have a filter configured with a Bayesian criteria enabled.",
       .frame = {8, 80, 360, 30}},
      {.name = "fraHoneypot", .kind = ControlKind::Frame, .label = "Spam Honeypot Email Addresses",
       .frame = {8, 116, 360, 100}},
      {.name = "lblHoneypot", .kind = ControlKind::Label,
       .label = "Honeypot addresses are email addresses which do not receive valid email. The Bayesian filter can "
                "use emails sent to honeypot addresses to train the Bayesian filter automatically.",
       .frame = {16, 132, 340, 48}, .container = "fraHoneypot"},
      {.name = "cmdEditHoneyPot", .kind = ControlKind::Button, .label = "Edit address list...",
       .frame = {216, 184, 140, 24}, .container = "fraHoneypot"},
      {.name = "fraHam", .kind = ControlKind::Frame, .label = "Ham Addresses", .frame = {8, 224, 360, 116}},
      {.name = "lblHam", .kind = ControlKind::Label,
       .label = "Ham addresses are local addresses or domains which can be used to train the Bayesian filter with "
                "'good' email. The filter will sample emails sent from these addresses. Only emails from users who "
                "have authenticated will be used to train the filter.",
       .frame = {16, 240, 340, 64}, .container = "fraHam"},
      {.name = "cmdEditHam", .kind = ControlKind::Button, .label = "Edit address list...",
       .frame = {216, 308, 140, 24}, .container = "fraHam"},
  };
  Control& chkEnabled = control("chkEnabled");
};

}  // namespace

// The page classes are local to this file, so these functions are the way to obtain them. The
// caller owns the new page, which has no server or settings until it is attached.
std::unique_ptr<PropertyPage> MakeGeneralPage() { return std::make_unique<ppgGeneral>(); }
std::unique_ptr<PropertyPage> MakePluginsPage() { return std::make_unique<ppgPlugins>(); }
std::unique_ptr<PropertyPage> MakeBayesianPage() { return std::make_unique<ppgBayesian>(); }
std::unique_ptr<PropertyPage> MakeTrainingPage() { return std::make_unique<ppgTraining>(); }

}  // namespace zv::console::ext
