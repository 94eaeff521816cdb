// The logging page and its block of controls.
#include "admin/services/frame/logging_page.h"

#include "admin/console/console_utilities.h"
#include "admin/console/directory_dialog.h"
#include "admin/console/ui_messages.h"
#include "admin/services/frame/folder_listing.h"
#include "admin/services/frame/w3c_logging_dialog.h"
#include "platform/console/ui.h"

namespace zv::console::ext {

const LoggingVariant kPopLogging{"ZVAdminPOPS", popSchema, kPopRegistry, true, "chkEnablePOPLogging",
                                 "cboPOPLoggingType", "cmdPOPLogging", "Logging Options", "POP",
                                 "zvhelp.chm::/pop3options.htm", LoggingVariant::Apply::Pop};
const LoggingVariant kImapLogging{"ZVAdminIMAP", imapSchema, kServiceRegistry, true, "chkEnableLogging",
                                  "cboLoggingType", "cmdLogging", "Advanced Logging", "IMAP",
                                  "zvhelp.chm::/imapoptions.htm", LoggingVariant::Apply::Imap};
const LoggingVariant kConnectorLogging{"ZVAdminSF", postofficeConnectorSchema, kServiceRegistry, false, "", "", "",
                                       "Advanced Logging", "", "zvhelp.chm::/postofficeconnectoroptions.htm",
                                       LoggingVariant::Apply::Connector};
const LoggingVariant kHttpMailLogging{"ZVAdminHTTPMail", httpMailSchema, kServiceRegistry, true,
                                      "chkEnableHTTPMailLogging", "cboHTTPMailLoggingType", "cmdHTTPMailLogging",
                                      "Advanced Logging", "HTTPMAIL", "zvhelp.chm::/httpmailoptions.htm",
                                      LoggingVariant::Apply::HttpMail};

namespace {

constexpr char kLogType[] = "W3C Extended Log File Format";

}  // namespace

std::vector<ControlSpec> LoggingBlockControls(const LoggingVariant& variant, int top) {
  std::vector<ControlSpec> controls;
  if (variant.w3c) {
    controls.push_back({.name = "fraW3C", .kind = ControlKind::Frame, .frame = {8, top, 360, 84}});
    controls.push_back({.name = variant.enableBox, .kind = ControlKind::Check, .label = "Enable Logging",
                        .frame = {16, top + 12, 200, 20}, .container = "fraW3C"});
    controls.push_back({.name = "lblLoggingType", .kind = ControlKind::Label, .label = "Active Log Type:",
                        .frame = {16, top + 36, 200, 16}, .container = "fraW3C"});
    controls.push_back({.name = variant.typeList, .kind = ControlKind::Combo, .label = "Active Log Type:",
                        .frame = {16, top + 54, 240, 20}, .container = "fraW3C"});
    controls.push_back({.name = variant.propertiesButton, .kind = ControlKind::Button, .label = "Properties...",
                        .frame = {264, top + 52, 90, 24}, .container = "fraW3C"});
    top += 92;
  }
  controls.push_back({.name = "fraLogging", .kind = ControlKind::Frame, .label = variant.frameCaption,
                      .frame = {8, top, 360, 132}});
  controls.push_back({.name = "chkActivityLog", .kind = ControlKind::Check, .label = "Activity Log",
                      .frame = {16, top + 16, 200, 20}, .container = "fraLogging"});
  controls.push_back({.name = "lblActivityPath", .kind = ControlKind::Label, .label = "Path:",
                      .frame = {16, top + 42, 40, 16}, .container = "fraLogging"});
  controls.push_back({.name = "txtActivityLogPath", .kind = ControlKind::Text, .label = "Path:",
                      .frame = {60, top + 40, 210, 20}, .container = "fraLogging"});
  controls.push_back({.name = "cmdBrowseActivity", .kind = ControlKind::Button, .label = "Browse",
                      .frame = {278, top + 38, 76, 24}, .container = "fraLogging"});
  controls.push_back({.name = "chkDebugLog", .kind = ControlKind::Check, .label = "Debug Log",
                      .frame = {16, top + 72, 200, 20}, .container = "fraLogging"});
  controls.push_back({.name = "lblDebugPath", .kind = ControlKind::Label, .label = "Path:",
                      .frame = {16, top + 98, 40, 16}, .container = "fraLogging"});
  controls.push_back({.name = "txtDebugLogPath", .kind = ControlKind::Text, .label = "Path:",
                      .frame = {60, top + 96, 210, 20}, .container = "fraLogging"});
  controls.push_back({.name = "cmdBrowseDebug", .kind = ControlKind::Button, .label = "Browse",
                      .frame = {278, top + 94, 76, 24}, .container = "fraLogging"});
  return controls;
}

// ---- The block.

LoggingBlock::LoggingBlock(ControlSurface& surface, const LoggingVariant& variant)
    : surface_(surface),
      variant_(variant),
      activity_(&surface.control("chkActivityLog")),
      debug_(&surface.control("chkDebugLog")),
      activityPath_(&surface.control("txtActivityLogPath")),
      debugPath_(&surface.control("txtDebugLogPath")),
      browseActivity_(&surface.control("cmdBrowseActivity")),
      browseDebug_(&surface.control("cmdBrowseDebug")) {
  if (variant_.w3c) {
    enable_ = &surface.control(variant_.enableBox);
    type_ = &surface.control(variant_.typeList);
    properties_ = &surface.control(variant_.propertiesButton);
    enable_->on(ControlEvent::Click, [this] {
      changed();
      follow();
    });
    properties_->on(ControlEvent::Click, [this] {
      // The dialog writes its own values at its OK; the page stays as it is.
      if (!dialogRegistry_)
        dialogRegistry_ = std::make_unique<ServiceRegistry>(variant_.registry, MessagesOn(surface_.ui()),
                                                            variant_.library);
      frmLogging::SetLogging(surface_.ui(), *dialogRegistry_, variant_.w3cWord, server_);
    });
  }
  for (Control* box : {activity_, debug_})
    box->on(ControlEvent::Click, [this] {
      changed();
      follow();
    });
  for (Control* path : {activityPath_, debugPath_}) path->on(ControlEvent::Change, [this] { changed(); });
  auto browse = [this](Control* path) {
    std::string folder = frmDirSelection::SelectDir(surface_.ui(), path->text(), server_);
    if (!folder.empty()) path->setText(folder);
  };
  browseActivity_->on(ControlEvent::Click, [this, browse] { browse(activityPath_); });
  browseDebug_->on(ControlEvent::Click, [this, browse] { browse(debugPath_); });
}

void LoggingBlock::changed() {
  if (!loaded_) return;
  restartNeeded_ = true;
  if (onChanged) onChanged();
}

void LoggingBlock::follow() {
  if (enable_) {
    type_->setEnabled(enable_->checked());
    properties_->setEnabled(enable_->checked());
  }
  activityPath_->setEnabled(activity_->checked());
  browseActivity_->setEnabled(activity_->checked());
  debugPath_->setEnabled(debug_->checked());
  browseDebug_->setEnabled(debug_->checked());
}

void LoggingBlock::Load(const ServiceSettings& settings, const std::string& server) {
  const LogSettings& logs = settings.schema().logs;
  loaded_ = false;
  server_ = server;
  if (IsRemoteHost(server)) {
    // Folders of another server are typed by hand.
    browseActivity_->setVisible(false);
    browseDebug_->setVisible(false);
  }
  if (enable_) {
    type_->clearItems();
    type_->addItem(kLogType);
    type_->setListIndex(0);
    enable_->setChecked(settings.number(*logs.w3cEnabled, server) == 1);
  }
  activity_->setChecked(settings.number(*logs.activityEnabled, server) == 1);
  debug_->setChecked(settings.number(*logs.debugEnabled, server) == 1);
  follow();
  activityPath_->setText(settings.text(*logs.activityDirectory, server));
  debugPath_->setText(settings.text(*logs.debugDirectory, server));
  loaded_ = true;
}

BoundRow LoggingBlock::w3cRow() const {
  if (!enable_) return {.loads = false, .applies = false};
  return {.control = enable_->name(), .setting = variant_.schema().logs.w3cEnabled, .shown = Shown::Check,
          .loads = false};
}

BoundRow LoggingBlock::activityRow(std::vector<RowCheck> checks) const {
  return {.control = activity_->name(), .setting = variant_.schema().logs.activityEnabled, .shown = Shown::Check,
          .checks = std::move(checks), .loads = false};
}

BoundRow LoggingBlock::debugRow(std::vector<RowCheck> checks) const {
  return {.control = debug_->name(), .setting = variant_.schema().logs.debugEnabled, .shown = Shown::Check,
          .checks = std::move(checks), .loads = false};
}

BoundRow LoggingBlock::activityFolderRow() const {
  return {.control = activityPath_->name(), .setting = variant_.schema().logs.activityDirectory,
          .shown = Shown::Text, .loads = false};
}

BoundRow LoggingBlock::debugFolderRow() const {
  return {.control = debugPath_->name(), .setting = variant_.schema().logs.debugDirectory, .shown = Shown::Text,
          .loads = false};
}

// ---- The page.

namespace {

PageTexts textsOf(const LoggingVariant& variant) {
  switch (variant.apply) {
    case LoggingVariant::Apply::Imap:
      // The loading box names the server (Attach).
      return {.loading = {.text = "Error loading IMAP logging options: "},
              .saving = {.text = "Error saving IMAP options:"}};
    case LoggingVariant::Apply::Connector:
      return {.loading = {.text = "Error loading postoffice connector log properties:"},
              .saving = {.text = "Error saving options:"}};
    case LoggingVariant::Apply::HttpMail:
      return {.loading = PlainError(variant.library, "IMMCPropertyPage_Initialize:Logging:"),
              .saving = PlainError(variant.library)};
    case LoggingVariant::Apply::Pop: break;
  }
  return {.loading = {.caught = false}, .saving = {.caught = false}};
}

}  // namespace

ppgLogging::ppgLogging(const LoggingVariant& variant)
    : SettingsPage("ppgLogging", LoggingBlockControls(variant), variant.helpTopic, variant.registry, variant.library,
                   variant.schema(), textsOf(variant)),
      variant_(variant),
      block_(*this, variant) {
  block_.onChanged = [this] { SetChanged(); };
  Bind(rowsOf(variant.apply));
}

const SettingStore& ppgLogging::Attach(PageData& data) {
  const SettingStore& store = SettingsPage::Attach(data);
  if (variant_.apply == LoggingVariant::Apply::Imap) texts_.loading.title = "Error - " + server_;
  return store;
}

bool ppgLogging::folderExists(const std::string& path) const {
  // Only this machine's disk can tell.
  if (IsRemoteHost(server_)) return true;
  return IsListableFolder(path);
}

RowCheck ppgLogging::folderCheck(Control& box, const char* path, std::string message, bool warning) {
  return {.passes = [this](const Control& folder) { return folderExists(folder.text()); },
          .message = std::move(message),
          .icon = warning ? MsgIcon::Warning : MsgIcon::None,
          .title = warning ? std::string("Warning") : variant_.library,
          .control = path,
          .when = [&box] { return box.checked(); }};
}

std::vector<BoundRow> ppgLogging::rowsOf(LoggingVariant::Apply apply) {
  std::vector<BoundRow> rows = {{.load = [this] { block_.Load(settings(), server_); }, .applies = false}};
  auto add = [&rows](std::initializer_list<BoundRow> more) {
    for (const BoundRow& row : more) rows.push_back(row);
  };
  Control& activity = block_.activityBox();
  Control& debug = block_.debugBox();
  const std::string activityPath = block_.activityPath().name();
  const std::string debugPath = block_.debugPath().name();
  switch (apply) {
    case LoggingVariant::Apply::Pop:
      add({block_.w3cRow(), block_.activityRow(), block_.debugRow(), block_.activityFolderRow(),
           block_.debugFolderRow()});
      break;
    case LoggingVariant::Apply::Imap:
      add({block_.w3cRow(),
           block_.activityRow({folderCheck(activity, activityPath.c_str(),
                                           "The activity log directory is not valid. Please change.", true)}),
           block_.debugRow(
               {folderCheck(debug, debugPath.c_str(), "The debug log directory is not valid. Please change.", true)}),
           block_.activityFolderRow(), block_.debugFolderRow()});
      break;
    case LoggingVariant::Apply::HttpMail:
      add({{.checks = {folderCheck(activity, activityPath.c_str(),
                                   "You must enter a valid directory for the Activity log path.", false),
                       folderCheck(debug, debugPath.c_str(), "You must enter a valid directory for the Debug log path.",
                                   false)},
            .loads = false},
           block_.activityRow(), block_.debugRow(), block_.activityFolderRow(), block_.debugFolderRow(),
           block_.w3cRow()});
      break;
    case LoggingVariant::Apply::Connector:
      add({block_.activityRow(), block_.debugRow(), block_.activityFolderRow(), block_.debugFolderRow(),
           {.apply =
                [this] {
                  if (!block_.restartNeeded() || !context_ || context_->SMTPDone) return;
                  context_->SMTPDone = true;
                  ui().MsgBox("The changes you have made require a restart of the postoffice connector service "
                              "before they become active.",
                              MsgButtons::Ok, MsgIcon::Warning, "Warning");
                },
            .loads = false}});
      break;
  }
  return rows;
}

}  // namespace zv::console::ext
