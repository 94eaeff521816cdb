// What the list connector's tests share: one temporary installation with
// the connector's queues and the list backend chosen by the test program,
// lists made through that backend, items dropped into LS/Outgoing the way
// the transfer agent drops them, and zvlsc run with -debug.
#pragma once

#include <string>
#include <vector>

#include "providers/interfaces/lists/list_records.h"
#include "testsupport/service_process.h"

namespace lstest {

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kLSKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\LS";
constexpr const char* kProviderArea = "Connectors\\LS\\Providers\\Configuration";
constexpr const char* kPostoffice = "example.test";

// Made by each test program: its installation's root.
std::string TestHome();
// Called by ResetInstallation once the registry is fresh: names the list
// backend of the program (a tab-delimited one unless a program says else).
void SelectListBackend();
// The file name of the backend library in the build's application folder.
const char* ListBackendFile();

std::string HomePath(const std::string& relative);
std::string OutgoingPath(const std::string& name = "");
std::string InboundPath(const std::string& name = "");
std::string BadMailPath(const std::string& name = "");

void ResetInstallation();
void SetDword(const std::string& key, const std::string& name, unsigned value);
void SetString(const std::string& key, const std::string& name, const std::string& value);

// A list as the console makes one: enabled, unmoderated, members post,
// replies to the list, the list name as subject prefix, list address as sender.
ListRecord NewList(const std::string& name);
bool AddList(const ListRecord& list);
bool AddMember(const std::string& list, const std::string& address);
bool IsMember(const std::string& list, const std::string& address);

std::string DropItem(const std::string& recipients, const std::string& sender, const std::string& message,
                     int authenticated = 0, const std::string& status = "Unsent");
std::string Posting(const std::string& subject, const std::string& extraHeaders = "");

std::vector<std::string> ItemNames(const std::string& folder);
std::string CommandValue(const std::string& commandFile, const std::string& key);
// The activity lines of the run, each split at its TABs.
std::vector<std::vector<std::string>> ActivityLines();
// The outcome word written for an item ("" when none).
std::string OutcomeOf(const std::string& item);
std::string LogFile(const std::string& prefix);
// A header line of a message ("" when missing), without its line end.
std::string HeaderLine(const std::string& message, const std::string& name);
// The inbound items whose recipients hold address.
std::vector<std::string> InboundItemsTo(const std::string& address);

bool WaitForItemsGone(const std::vector<std::string>& items, int timeoutMs = 60000);

class Connector {
 public:
  Connector();
  // Started once its collector has begun.
  bool start();
  int stop() { return process_.stop(); }
  std::string output() const { return process_.output(); }

 private:
  testsupport::ServiceProcess process_;
};

// Starts zvlsc, waits until every item given has left the outgoing queue
// and stops it; false when any of that fails.
bool RunUntilHandled(const std::vector<std::string>& items);

}  // namespace lstest
