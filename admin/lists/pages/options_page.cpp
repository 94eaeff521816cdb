// ppgOptions, the "Options" page of a list's sheet: subscription, posting
// permission with its password, reply mode and subject prefix, written over
// the list named by clsPPG List at the time of the apply (the General page,
// applied first, has stored it). Every other field is written back as
// GetList gave it.
//
// Before a new list is added (an empty List) the page shows its fresh
// controls and looks nothing up. A prefix holding a TAB, CR or LF is
// refused: it reaches a tab-delimited record and every Subject line.
#include <algorithm>

#include "admin/console/bound_object.h"
#include "admin/console/error_report.h"
#include "admin/console/page_context.h"
#include "admin/lists/list_operations.h"
#include "admin/lists/pages/list_pages.h"
#include "platform/automation/automation_error.h"
#include "platform/console/ui.h"

namespace zv::console::ext {
namespace {

using automation::Variant;

// The posting buttons in the order shown, with the code each stores.
constexpr int32_t kPostingCodes[3] = {1, 0, 2};
constexpr int32_t kInvalidPropertyValue = 380;

int postingPosition(int32_t code) {
  for (int i = 0; i < 3; ++i)
    if (kPostingCodes[i] == code) return i;
  return -1;
}

void setOptionsQuery(BoundObject& list, const std::string& postoffice, const std::string& name) {
  list.setText("AccountName", postoffice);
  list.setText("ListName", name);
  for (const char* text : {"Description", "Owner", "FooterAnnotation", "HeaderAnnotation", "ListAddress",
                           "ModeratorAddress", "Password", "SubjectPrefix", "SubjectSuffix", "UnsubscribeMessageFile"})
    list.setText(text, "");
  for (const char* number : {"ListStatus", "ListType", "FooterAnnotationStatus", "HeaderAnnotationStatus",
                             "ReplyToMode", "PostingMode", "HelpMessageFileStatus", "SubScriptionMode",
                             "SubjectPrefixStatus", "SubjectSuffixStatus", "UnsubscribeMessageFileStatus"})
    list.setNumber(number, -1);
}

class OptionsPage : public PropertyPage {
 public:
  OptionsPage() : PropertyPage("ppgOptions", kControls, "zvhelp.chm::/creatingalist.htm") {
    for (const char* name : {"cboSubscriptionMode", "optReplyMode"}) onClick(name, [this] { changed(); });
    for (const char* name : {"txtPassword", "txtSubjectPrefix"}) onChange(name, [this] { changed(); });
    onClick("optPostAccess", [this] {
      changed();
      txtPassword.setEnabled(optPostAccess.listIndex() == 2);
    });
    onClick("optSubjectPrefix", [this] {
      changed();
      txtSubjectPrefix.setEnabled(optSubjectPrefix.listIndex() == 2);
    });
  }

  void Initialize(PageData& data) override {
    ReportErrors(ui(), {.prefix = "Error loading list properties: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      loaded_ = false;
      context_ = &data.as<clsPPG>();
      postoffice_ = context_->Postoffice;
      server_ = context_->Domain;
      cboSubscriptionMode.setListIndex(0);
      optPostAccess.setListIndex(0);
      optReplyMode.setListIndex(0);
      optSubjectPrefix.setListIndex(0);
      txtPassword.setEnabled(false);
      txtSubjectPrefix.setEnabled(false);
      // A list not added yet has no options to show.
      if (context_->List.empty()) {
        loaded_ = true;
        return;
      }
      BoundObject list("ZVAOLS.List", server_);
      setOptionsQuery(list, postoffice_, context_->List);
      if (list.call("GetList") != 1) {
        ui().MsgBox("Unable to retreive list data", MsgButtons::Ok, MsgIcon::Error, "Error");
        loaded_ = true;
        return;
      }
      const int32_t posting = list.number("PostingMode");
      const int32_t reply = list.number("ReplyToMode");
      const int32_t prefix = list.number("SubjectPrefixStatus");
      for (int32_t code : {posting, reply, prefix})
        if (code < 0 || code > 2)
          throw automation::AutomationError(kInvalidPropertyValue, "ZVAdminLS", "Invalid property value");
      optPostAccess.setListIndex(postingPosition(posting));
      txtPassword.setEnabled(posting == 2);
      optReplyMode.setListIndex(reply);
      const int32_t subscription = list.number("SubScriptionMode");
      cboSubscriptionMode.setListIndex(subscription == 1 ? 1 : subscription == 3 ? 2 : 0);
      optSubjectPrefix.setListIndex(prefix);
      txtSubjectPrefix.setEnabled(prefix == 2);
      txtSubjectPrefix.setText(list.text("SubjectPrefix"));
      txtPassword.setText(list.text("Password"));
      loaded_ = true;
    });
  }

  void ApplyChanges() override {
    if (!loaded_) return;
    if (txtSubjectPrefix.text().find_first_of("\t\r\n") != std::string::npos) {
      SetChanged();
      ui().MsgBox("The subject prefix cannot hold tabs or line breaks.", MsgButtons::Ok, MsgIcon::Warning, "Error");
      txtSubjectPrefix.setFocus();
      return;
    }
    ReportErrors(ui(), {.prefix = "Error saving list options: ", .icon = MsgIcon::Error, .title = "Error"}, [&] {
      BoundObject list("ZVAOLS.List", server_);
      setOptionsQuery(list, postoffice_, context_->List);
      const int position = optPostAccess.listIndex();
      const int32_t posting = position >= 0 ? kPostingCodes[position] : 0;
      const int32_t subscription = cboSubscriptionMode.listIndex() == 1 ? 1 : cboSubscriptionMode.listIndex() == 2 ? 3 : 0;
      if (context_->List.empty() || list.call("GetList") != 1) {
        ui().MsgBox("Unable to retreive list data", MsgButtons::Ok, MsgIcon::Error, "Error");
        return;
      }
      const int32_t edited = list.call(
          "EditList", ListEditValues(list, {{"ReplyToMode", Variant::longValue(std::max(0, optReplyMode.listIndex()))},
                                            {"PostingMode", Variant::longValue(posting)},
                                            {"SubScriptionMode", Variant::longValue(subscription)},
                                            {"SubjectPrefixStatus", Variant::longValue(std::max(0, optSubjectPrefix.listIndex()))},
                                            {"SubjectPrefix", Variant::text(txtSubjectPrefix.text())},
                                            {"Password", Variant::text(txtPassword.text())}}));
      if (edited == 0) ui().MsgBox("Could not edit list.", MsgButtons::Ok, MsgIcon::Error, "Error");
    });
  }

 private:
  void changed() {
    if (loaded_) SetChanged();
  }

  static inline const std::vector<ControlSpec> kControls = {
      {.name = "fraSubscription", .kind = ControlKind::Frame, .label = "Subscription Type", .frame = {8, 8, 360, 48}},
      {.name = "cboSubscriptionMode", .kind = ControlKind::Combo, .frame = {16, 24, 340, 20},
       .items = {"Anyone can subscribe to this list via e-mail", "E-mail subscriptions are not permitted for this list",
                 "E-mail subscriptions need to be confirmed"},
       .container = "fraSubscription"},
      {.name = "fraPosting", .kind = ControlKind::Frame, .label = "Posting Permissions", .frame = {8, 64, 360, 100}},
      {.name = "optPostAccess", .kind = ControlKind::Option, .frame = {16, 80, 340, 60},
       .items = {"Anyone can post to this list", "Only subscribers can post to this list",
                 "Posting to this list requires a password"},
       .buttons = {"optPostAccess(0)", "optPostAccess(1)", "optPostAccess(2)"}, .container = "fraPosting"},
      {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:", .frame = {90, 140, 200, 20},
       .password = true, .container = "fraPosting"},
      {.name = "fraReply", .kind = ControlKind::Frame, .label = "Reply Options", .frame = {8, 172, 360, 76}},
      {.name = "optReplyMode", .kind = ControlKind::Option, .frame = {16, 188, 340, 56},
       .items = {"Subscribers reply to the list", "Subscribers reply to the poster's address",
                 "Subscribers reply to the moderator's address"},
       .buttons = {"optReplyMode(0)", "optReplyMode(1)", "optReplyMode(2)"}, .container = "fraReply"},
      {.name = "fraPrefix", .kind = ControlKind::Frame, .label = "List Subject Prefix", .frame = {8, 256, 360, 100}},
      {.name = "optSubjectPrefix", .kind = ControlKind::Option, .frame = {16, 272, 340, 56},
       .items = {"Subject is prefixed with the name of the list", "Subject is not altered",
                 "Subject should have the following prefix:"},
       .buttons = {"optSubjectPrefix(0)", "optSubjectPrefix(1)", "optSubjectPrefix(2)"}, .container = "fraPrefix"},
      {.name = "txtSubjectPrefix", .kind = ControlKind::Text, .label = "Prefix:", .frame = {90, 330, 200, 20},
       .container = "fraPrefix"},
  };

  Control& cboSubscriptionMode = control("cboSubscriptionMode");
  Control& optPostAccess = control("optPostAccess");
  Control& txtPassword = control("txtPassword");
  Control& optReplyMode = control("optReplyMode");
  Control& optSubjectPrefix = control("optSubjectPrefix");
  Control& txtSubjectPrefix = control("txtSubjectPrefix");

  clsPPG* context_ = nullptr;
  std::string postoffice_, server_;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<PropertyPage> MakeListOptionsPage() { return std::make_unique<OptionsPage>(); }

}  // namespace zv::console::ext
