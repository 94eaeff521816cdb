// clsPPG: the page context object of the console's extension sheets (the
// SMTP, list server and POP retrieval pages), handed to every page of one
// sheet as its init data. Plain fields; UpdateMailboxListing raises
// UpdateListing to everyone who subscribed (the node that shows the
// mailbox list refreshes it).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/console/property_sheet.h"

namespace zv::console {

class clsPPG : public PageData {
 public:
  std::string Domain;      // the server whose settings the sheet edits ("" or "LOCALHOST": this machine)
  bool SMTPDone = false;   // the SMTP restart notice was shown on this sheet
  bool POPDone = false;    // the same for the POP retrieval pages
  std::string Mailbox;
  std::string Postoffice;
  std::string List;
  std::string Mailserver;
  std::string Port;
  std::string Username;

  // Runs every UpdateListing handler, in the order they subscribed.
  void UpdateMailboxListing();
  void onUpdateListing(std::function<void()> handler) { updateListing_.push_back(std::move(handler)); }

 private:
  std::vector<std::function<void()>> updateListing_;
};

}  // namespace zv::console
