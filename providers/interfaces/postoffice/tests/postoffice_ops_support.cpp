// Installations and file helpers of the postoffice front's operation tests.
#include "providers/interfaces/postoffice/tests/postoffice_ops_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
constexpr const char* kConnectorKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF";

template <size_t N>
void put(char (&field)[N], const char* text) {
  snprintf(field, N, "%s", text);
}

}  // namespace

bool haveTabBackend() { return access(ZV_APP_DIR "/ZVAIPOTD.so", R_OK) == 0; }

TabInstallation configureTabInstallation() {
  TabInstallation installation;
  std::string home = getenv("ZELVANE_HOME");
  installation.mailRoot = home + "/mail";
  installation.config = home + "/config";
  fs::create_directories(installation.mailRoot);
  fs::create_directories(installation.config + "/POSTOFFICES");
  configureArea(kPostofficeAreaKey, "TAB", "ZVAIPOTD.DLL");
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kConnectorKey, "Mail Root Directory", installation.mailRoot));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, kRootKey, "Configuration Directory", installation.config));
  return installation;
}

void setConnectorNumber(const char* name, uint32_t value) {
  EXPECT_TRUE(zv::reg::setDword(Hive::LocalMachine, kConnectorKey, name, value));
}

void addAdminHost(const char* name, int port) {
  std::string key = std::string("Software\\Zelvane\\Zelvane\\Administration\\Hosts\\") + name;
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  EXPECT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", "admin:secret"));
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", "BASIC"));
  setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
}

PostofficeRecord postofficeRecord(const char* name, const char* account) {
  PostofficeRecord record{};
  put(record.Name, name);
  record.Status = 1;
  put(record.Account, account);
  return record;
}

MailboxRecord mailboxRecord(const char* postoffice, const char* mailbox, const char* redirect, int32_t sizeLimit,
                            int32_t status) {
  MailboxRecord record{};
  put(record.Postoffice, postoffice);
  put(record.Mailbox, mailbox);
  put(record.RedirectAddress, redirect);
  record.RedirectStatus = redirect[0] ? 1 : 0;
  record.Status = status;
  record.SizeLimit = sizeLimit;
  record.Size = -1;
  return record;
}

std::set<std::string> treeBelow(const std::string& root) {
  std::set<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    entries.insert(fs::relative(it->path(), root).generic_string());
  return entries;
}

void writeFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool isRfc822Date(std::string_view text) {
  // X upper-case letter, x lower-case letter, 9 digit, s sign.
  constexpr std::string_view shape = "Xxx, 99 Xxx 9999 99:99:99 s9999";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    char c = text[i];
    bool fits = shape[i] == 'X'   ? (c >= 'A' && c <= 'Z')
                : shape[i] == 'x' ? (c >= 'a' && c <= 'z')
                : shape[i] == '9' ? (c >= '0' && c <= '9')
                : shape[i] == 's' ? (c == '+' || c == '-')
                                  : c == shape[i];
    if (!fits) return false;
  }
  return true;
}

bool isFreshlyDated(const std::string& text, const std::string& before, const std::string& after) {
  if (text.size() < before.size() + after.size()) return false;
  if (text.compare(0, before.size(), before) != 0) return false;
  if (text.compare(text.size() - after.size(), after.size(), after) != 0) return false;
  std::string_view line(text.data() + before.size(), text.size() - before.size() - after.size());
  return line.starts_with("Date: ") && line.ends_with("\r\n") && isRfc822Date(line.substr(6, line.size() - 8));
}

}  // namespace fronttest
