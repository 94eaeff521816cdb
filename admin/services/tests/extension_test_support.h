// The service extension tests' helpers over the console tree tests'
// installation (zvsetup in a temporary home, the console and the
// extensions registered from the application directory, a fresh store for
// each test): paths below this machine's server node, registry values, log
// and queue folders of their own, the prompts and controls of replies, a
// console whose server is "127.0.0.1" (a host the extensions take for a
// remote server, which the outside objects reach here on loopback), and a
// remote host of an installation of its own (zvradms on loopback).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/console/tests/tree/tree_test_support.h"
#include "automation/tests/remote_admin.h"

namespace svctest {

using treetest::at;
using treetest::column;
using treetest::Console;
using treetest::ok;
using treetest::promptTexts;
using treetest::quoted;
using treetest::text;
using zv::Json;

inline constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
inline constexpr char kPopKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP";
inline constexpr char kImapKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP";
inline constexpr char kConnectorKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF";
inline constexpr char kHttpMailKey[] = "SOFTWARE\\Zelvane\\Zelvane\\services\\HTTPMail";
inline constexpr char kMtaKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\MTA";
inline constexpr char kPopcKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\POP";

// A JSON path below a server node: {"Services", "POP", "Logs"}.
std::string serverPath(const std::vector<std::string>& below, const std::string& server = "localhost");

// The store of a test (treetest::freshStore) with empty log folders, and
// the log values of every service pointed at them.
struct Logs {
  std::string pop, imap, connector, httpMail, mta, retrieval;
};
const Logs& freshLogs();

// Values of this machine's registry (HKLM).
void setText(const std::string& key, const std::string& name, const std::string& value);
void setDword(const std::string& key, const std::string& name, uint32_t value);
void removeValue(const std::string& key, const std::string& name);
// "" when missing; a DWORD as its unsigned decimal text, prefixed by type:
// "sz:text" or "dword:7".
std::string stored(const std::string& key, const std::string& name);
// The same through zvreg get (the data only; "<missing>" on exit code 1).
std::string zvregGet(const std::string& key, const std::string& name);

void removeFile(const std::string& path);
// A file with bytes and a modification time secondsAgo in the past.
void writeFile(const std::string& path, const std::string& bytes, time_t secondsAgo = 0);

// Reply helpers: the prompt records, the pending prompt's text, a control of
// a sheet's page or of a form.
const Json& prompt(const Json& reply, size_t n);
std::string pendingText(const Json& reply);
const Json* sheetControl(const Json& sheet, const std::string& page, const std::string& control);
const Json* formControl(const Json& form, const std::string& control);
// The sheet of a properties reply, or of the reply of a request on a sheet.
const Json& sheetOf(const Json& reply);
int sheetId(const Json& reply);

// The remote host "remotebox" and its own registry.
class RemoteServer {
 public:
  static RemoteServer& get();
  static constexpr char kName[] = "remotebox";
  const std::string& home() const { return home_; }
  // A value of the remote server's registry, or "" when missing (as stored()).
  void setText(const std::string& key, const std::string& name, const std::string& value);
  void setDword(const std::string& key, const std::string& name, uint32_t value);
  std::string stored(const std::string& key, const std::string& name);
  int port() const { return admin_ ? admin_->port() : 0; }

 private:
  RemoteServer();
  template <class F>
  auto onServer(F f);
  std::string home_;
  std::unique_ptr<automationtest::RemoteAdministration> admin_;
};

// A server the extensions take for a remote one, reached here on loopback.
inline constexpr char kRemote[] = "127.0.0.1";
// A console administering kRemote with its one server of that name (added
// to the test's store).
std::unique_ptr<Console> loopbackConsole();

}  // namespace svctest
