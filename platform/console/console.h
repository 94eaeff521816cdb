// The console host model: what the console's snap-ins, pages and dialogs are
// written against. Read this first; the headers it includes hold the details.
//
// THE PIECES
//   SnapIn (snapin.h)          The class a console or extension library exports
//                              (ZV_CONSOLE_SNAPINS). Its constructor declares node
//                              types, list views, taskpads, URL views and menus;
//                              the host raises its events, named as the console's
//                              handlers are (ScopeItems_Expand, ResultViews_Initialize,
//                              Views_AddTopMenuItems, Views_CreatePropertyPages, ...).
//   ScopeItem, ListItem        Tree nodes and list rows: key (unique among siblings or
//   (items.h)                  rows, else ConsoleError 9511), tag, sub-items, and a
//                              DataObject of named formats (SERVER_NAME, ...).
//   ResultView, ListView       What a selected node shows: a list (loaded, or virtual:
//   (result_view.h)            rows from ResultViews_GetVirtualItem*), a taskpad, a URL.
//   Menu, MenuItem, Selection,  Menus live as long as the snap-in (their states stay
//   ConsoleVerbs (menus.h)     between builds); setActive(false) greys an item.
//   View, Console              The window (selected node, status bar, property sheet
//   (console_model.h)          provider) and the engine the front ends drive.
//   PropertySheet, PropertyPage Pages initialised on first show, applied in tab order;
//   (property_sheet.h)         PageContextDictionary is the console's page context.
//   Form, Control (controls.h) Dialogs and pages declare controls as data.
//   Ui (ui.h)                  MsgBox, InputBox, ShowModal, ChooseFile, ViewFile,
//                              RunAndWait, help, clipboard. A call that asks blocks
//                              until the front end answers it.
//
// THREADS: every event of a session runs on its UI thread, one at a time. Never
// start threads in a handler and keep no lock: the UI thread serialises.
//
// A PAGE, written as its behaviour reads (abridged from the test console's
// General page, tests/test_pages.cpp, which is the whole example):
//
//   class ppgMailbox : public PropertyPage {
//    public:
//     ppgMailbox() : PropertyPage("ppgMailbox", kControls, "zvhelp.chm::/mailboxgeneral.htm") {
//       onChange("txtPassword", [this] { markChanged(); });
//       onClick("chkUnlimited", [this] { chkUnlimited_Click(); });
//     }
//     void Initialize(PageData& data) override {
//       context_ = &data.as<PageContextDictionary>();
//       mailbox_ = (*context_)["mailbox"];        // an absent key reads "" (and is added)
//       txtMailbox.setText(mailbox_);             // raises Change as a user's typing would,
//       loaded_ = true;                           // hence the pages' loaded flag
//     }
//     void ApplyChanges() override {
//       if (txtMailbox.text().empty()) {
//         SetChanged();                           // refuses: the sheet stays open on this page
//         ui().MsgBox("You need to enter a mailbox name", MsgButtons::Ok, MsgIcon::Warning, "Error");
//         txtMailbox.setFocus();
//         return;
//       }
//       ...                                       // write through the automation objects
//       (*context_)["mailbox"] = txtMailbox.text();          // pages shown later see it
//       sheet().scopeItem()->PropertyChanged("newmailbox");  // the list refreshes after this event
//     }
//    private:
//     void markChanged() { if (loaded_) SetChanged(); }
//     static inline const std::vector<ControlSpec> kControls = {
//         {.name = "txtMailbox", .kind = ControlKind::Text, .label = "Mailbox Name:",
//          .frame = {140, 12, 180, 20}, .maxLength = 64, .keys = KeyFilter::NoSpaces, .locked = true},
//         {.name = "txtPassword", .kind = ControlKind::Text, .label = "Password:",
//          .frame = {140, 68, 120, 20}, .maxLength = 32, .password = true},
//         {.name = "chkUnlimited", .kind = ControlKind::Check, .label = "Mailbox has a size limit",
//          .frame = {12, 128, 200, 20}},
//     };
//     Control& txtMailbox = control("txtMailbox");  // after the table: the base made the controls
//     Control& txtPassword = control("txtPassword");
//     Control& chkUnlimited = control("chkUnlimited");
//     PageContextDictionary* context_ = nullptr;
//     std::string mailbox_;
//     bool loaded_ = false;
//   };
//
// Its snap-in adds it in Views_CreatePropertyPages:
//   auto context = std::make_shared<PageContextDictionary>();
//   (*context)["mailbox"] = item.key(); (*context)["postoffice"] = item.tag; (*context)["host"] = CurrentHost;
//   sheet.AddPage(std::make_unique<ppgMailbox>(), "General", context);
//
// A ControlSpec row takes its members in declaration order (name, kind,
// label, frame, order, text, items, columns, maxLength, keys, password,
// multiLine, locked, enabled, visible, multiSelect, checkBoxes, editable,
// isDefault, isCancel, container, help); leave out what does not apply.
//
// Controls: a program change raises the event a user's would (setText ->
// Change; setChecked, setListIndex -> Click). Key filters (Digits, NoSpaces)
// and maxLength apply to what the user types. A password box's text never
// leaves the host: front ends see "" or Control::kPasswordMarker, and send the
// marker back to leave it unchanged.
//
// A DIALOG: derive from Form, declare its controls the same way, handle
// Load/QueryUnload and its buttons (Unload() closes it), and give it one
// public routine that sets it up, calls ui.ShowModal(form) and returns the
// result once it has closed.
//
// A HANDLER THAT ASKS:
//   if (ui().MsgBox("Are you sure you wish to delete the mailbox?", MsgButtons::YesNo,
//                   MsgIcon::Error, "Delete") != MsgAnswer::Yes) return;
//
// ERRORS: a handler catches its own errors and shows its own message. What escapes a handler is reported to the front end as a fault
// ("Views_Delete: ..."); the session goes on.
//
// TESTING A PAGE OR SNAP-IN: register the libraries in a temporary installation
// (registerLibrary, snapin_catalog.h) and drive the console either on the
// test's own thread (Console + ScriptedUi + RegisteredSnapIns: answers given
// in advance, the rest cancelled and counted) or through the protocol
// (ConsoleHost + RequestDispatcher, JSON requests as the front ends send
// them); tests/console_model_tests.cpp does both.
//
// EXTENSIONS: SnapInInfo::extends lists (node-type GUID, NameSpace |
// PropertySheet | ContextMenu). The host loads an extension when it first
// shows a node or row of that type and raises its ExtensionSnapIn_* events
// after the owner's (an expansion runs the console's ScopeItems_Expand first,
// so the data items it sets are there to read).
#pragma once

#include "platform/console/console_model.h"
#include "platform/console/controls.h"
#include "platform/console/errors.h"
#include "platform/console/items.h"
#include "platform/console/menus.h"
#include "platform/console/property_sheet.h"
#include "platform/console/result_view.h"
#include "platform/console/snapin.h"
#include "platform/console/ui.h"
