// The POP retrieval connector sheet's only page, "General"
// (ppgPOPGetOptions): the poll interval, the retrieval threads, the days of
// retrieval history, the received header switch and the connector's logs
// (W3C, activity, debug; "Properties..." opens the W3C dialog for "POPC").
// Apply writes in a fixed order without range checks; a number box that
// does not convert stops it with "Error saving POP connector settings:" and
// what came before stays written. A change of the poll interval or of the
// header switch brings the restart notice once per sheet (clsPPG SMTPDone).
//
// The mailbox sheet's page "POP Retrieval" (ppgPOPCItemList) lists the
// retrieval accounts of one mailbox and adds, edits and deletes them at
// once through ZVAOPC.POPRetreiver and the dialog frmEditPOPC; it has no
// Apply step of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/console/property_sheet.h"

namespace zv::console {
class BoundObject;
class Ui;
}  // namespace zv::console

namespace zv::console::ext {

std::unique_ptr<PropertyPage> MakePopcOptionsPage();
// Its init data is a PageContextDictionary: "postoffice", "mailbox", "host".
std::unique_ptr<PropertyPage> MakePopcItemListPage();

struct frmEditPOPC {
  static void AddPOPRetrieval(Ui& ui, const std::string& postoffice, const std::string& mailbox,
                              const std::string& host);
  static void EditPOPRetrieval(Ui& ui, const std::string& postoffice, const std::string& mailbox,
                               const std::string& mailServer, const std::string& userName,
                               const std::string& portText, const std::string& host);
};

// A port text as a 32-bit number: digits that fit, nothing else.
std::optional<int32_t> ParsePortText(const std::string& text);
// The account object's filter for one remote account of a mailbox (every
// other field "any").
void SelectRetrievalEntry(BoundObject& object, const std::string& postoffice, const std::string& mailbox,
                          const std::string& mailServer, int32_t port, const std::string& userName);

}  // namespace zv::console::ext
