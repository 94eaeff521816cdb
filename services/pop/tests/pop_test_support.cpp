// The temporary installation, the zvpops process and the line client of the
// POP3 tests.
#include "services/pop/tests/pop_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md5.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "platform/registry.h"

extern char** environ;

namespace poptest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Set up while the program starts, before any code reads the variables.
struct Installation {
  std::string home;
  Installation() {
    char pattern[] = "/tmp/pop-tests-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    home = made;
    for (const char* sub : {"registry", "run", "logs", "certs", "config", "data"})
      fs::create_directories(home + "/" + sub);
    ::setenv("ZELVANE_HOME", home.c_str(), 1);
    ::setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
    ::setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
    ::setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
    ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    ::unsetenv("ZELVANE_SERVICE_NAME");
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~Installation() {
    std::error_code ignored;
    if (!std::getenv("POP_TESTS_KEEP")) fs::remove_all(home, ignored);
  }
};

Installation& installation() {
  static Installation instance;
  return instance;
}

const bool g_ready = (installation(), true);

std::string key(const std::string& relative) { return std::string(kRootKey) + "\\" + relative; }

pid_t spawn(const std::vector<std::string>& argv, const std::string& outputFile) {
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitExit(pid_t pid, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

const std::vector<Message>& KnownMessages() {
  static const std::vector<Message> messages = {
      {"0A1B2C3D4E5F60718293A4B5C6D7E8F9.MAI",
       "From: Bob <bob@example.test>\r\nSubject: dots\r\n\r\nFirst line\r\n.A line that begins with a dot\r\n"
       "..two dots\r\nLast line\r\n"},
      {"1F2E3D4C5B6A79881726354453627180.MAI",
       "From: Carol <carol@example.test>\r\nSubject: lines\r\n\r\nbody 1\r\nbody 2\r\nbody 3\r\nbody 4\r\n"},
      {"2B4D6F8091A3C5E7092B4D6F8091A3C5.MAI", "Subject: no line end\r\n\r\nThe last line has no CRLF"},
  };
  return messages;
}

std::string UniqueId(const Message& message) { return message.name.substr(0, message.name.find('.')); }

const std::string& Home() { return installation().home; }
std::string HomePath(const std::string& relative) { return Home() + "/" + relative; }
std::string LogDirectory() { return HomePath("logs"); }
std::string ConfigDirectory() { return HomePath("config"); }
std::string MailboxPath(const std::string& mailbox) {
  return HomePath("data/POSTOFFICES/") + kPostoffice + "/MAILROOT/" + mailbox;
}
std::string InboxPath(const std::string& mailbox) { return MailboxPath(mailbox) + "/INBOX"; }

void SetDword(const std::string& k, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, k, name, value);
}
void SetString(const std::string& k, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, k, name, value);
}
void SetPopDword(const std::string& name, unsigned value) { SetDword(kPopKey, name, value); }
void SetPopString(const std::string& name, const std::string& value) { SetString(kPopKey, name, value); }

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The build's libraries and the tests' stand-ins, in the folder the service
// is told is its application directory.
void layOutApplicationDirectory() {
  const fs::path app = HomePath("app");
  std::error_code ignored;
  fs::remove_all(app, ignored);
  fs::create_directories(app);
  for (const char* folder : {ZV_APP_DIR, POP_TEST_PROVIDER_DIR}) {
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
      if (entry.path().extension() != ".so") continue;
      const fs::path link = app / entry.path().filename();
      fs::remove(link, ignored);
      fs::create_symlink(entry.path(), link, ignored);
    }
  }
}

void ResetConfiguration() {
  std::error_code ignored;
  zv::reg::deleteKey(Hive::LocalMachine, kRootKey);
  for (const char* folder : {"config", "data", "logs"}) {
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  layOutApplicationDirectory();
  SetString(kRootKey, "Application Directory", HomePath("app"));
  SetString(kRootKey, "Configuration Directory", ConfigDirectory());
  SetString(kRootKey, "Data Directory", HomePath("data"));
  SetString(kRootKey, "Activity Log Directory", LogDirectory());
  SetString(key("Security"), "Default SSL Certificate", kCertificateSubject);
  const struct {
    const char* area;
    const char* backend;
  } providers[] = {
      {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"Providers\\Authentication", "ZVAIAUTD.DLL"},
      {"Providers\\System", "ZVAISOTD.DLL"},
      {"Providers\\Address Map", "ZVAIAMTD.DLL"},
      {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
  };
  for (const auto& p : providers) {
    SetString(key(p.area), "Current Provider", "Tab Delimited");
    SetString(key(std::string(p.area) + "\\Tab Delimited"), "Provider DLL", p.backend);
  }

  WriteFile(ConfigDirectory() + "/POSTOFFICE.TAB", std::string(kPostoffice) + "\t1\t" + kPostoffice);
  WriteFile(ConfigDirectory() + "/POSTOFFICES/" + kPostoffice + "/MAILBOX.TAB",
            "alice\t1\t0\t0\t\r\nbob\t1\t0\t0\t\r\ncarol\t1\t0\t0\t");
  WriteFile(ConfigDirectory() + "/AUTH.TAB",
            std::string(kUser) + "\t1\t" + kPassword + "\t" + kPostoffice + "\tUSER\tAlice\r\n" +
                "bob@example.test\t0\tbobpass\texample.test\tUSER\tDisabled\r\n" +
                "carol@example.test\t1\t\texample.test\tUSER\tNo password");
  WriteFile(ConfigDirectory() + "/POP-ACCESS.TAB", "127.0.0.1\t1\tCONNECT\t");
  for (const char* mailbox : {"alice", "bob", "carol"}) fs::create_directories(InboxPath(mailbox));
  for (const Message& m : KnownMessages()) WriteFile(InboxPath() + "/" + m.name, m.bytes);

  SetPopString("Inbound Server Bindings", "127.0.0.1");
  SetPopString("Debug Log File Directory", LogDirectory());
  SetPopString("Activity Log Directory", LogDirectory());
  SetPopString("W3C Logging Directory", LogDirectory());
  SetPopDword("Debug Enabled", 1);
  SetPopDword("Activity Log Enabled", 1);
  SetPopDword("W3C Logging Enabled", 1);
  SetPopDword("W3C Logging Rollover Frequency", 4);
  SetPopString("Extensions", "CRAM-MD5");
}

void MakeCertificate() {
  if (fs::exists(HomePath("certs/pop-test.pem"))) return;
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, pkey);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(kCertificateSubject),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, pkey, EVP_sha256());
  if (FILE* f = std::fopen(HomePath("certs/pop-test.pem").c_str(), "w")) {
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(HomePath("certs/pop-test.key").c_str(), "w")) {
    PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  X509_free(cert);
  EVP_PKEY_free(pkey);
}

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

std::string LogFile(const std::string& prefix) {
  std::string found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(LogDirectory(), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && (found.empty() || name > fs::path(found).filename().string()))
      found = entry.path().string();
  }
  return found;
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> InboxFiles(const std::string& mailbox) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(InboxPath(mailbox), ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".MAI") == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- the service process ----

PopServer::~PopServer() {
  if (pid_ > 0) stop();
}

bool PopServer::start() {
  static int counter = 0;
  port_ = FreePort();
  SetPopDword("Listen Port", static_cast<unsigned>(port_));
  outputFile_ = HomePath("zvpops-output-" + std::to_string(++counter) + ".txt");
  pid_ = spawn({std::string(ZV_APP_DIR) + "/zvpops", "-debug"}, outputFile_);
  if (pid_ <= 0) return false;
  const std::string bound = "Service bound to IP Address (127.0.0.1) on port (" + std::to_string(port_) + ").";
  bool exited = false;
  const bool up = WaitFor(
      [&] {
        const std::string debug = LogFile("POP-Debug-");
        if (!debug.empty() && ReadFile(debug).find(bound) != std::string::npos) return true;
        exited = waitExit(pid_, 0) != -1;
        return exited;
      },
      15000);
  if (exited) pid_ = -1;
  return up && !exited;
}

int PopServer::stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int code = waitExit(pid_, timeoutMs);
  if (code == -1) {
    ::kill(pid_, SIGKILL);
    waitExit(pid_, 5000);
  }
  pid_ = -1;
  return code;
}

std::string PopServer::output() const { return ReadFile(outputFile_); }

// ---- the client ----

PopClient::PopClient() = default;
PopClient::~PopClient() { close(); }

bool PopClient::connect(int port, const char* address) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address, &target.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    close();
    return false;
  }
  return true;
}

std::string PopClient::readLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf + 1);
      pending_.erase(0, lf + 1);
      return line;
    }
    if (fd_ < 0) return "";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return "";
    pending_.append(chunk, static_cast<size_t>(n));
  }
}

bool PopClient::send(const std::string& data) {
  if (fd_ < 0) return false;
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string PopClient::command(const std::string& text) {
  if (!send(text + "\r\n")) return "";
  return readLine();
}

std::vector<std::string> PopClient::multiLine(const std::string& text) {
  std::vector<std::string> lines;
  if (!send(text + "\r\n")) return lines;
  for (;;) {
    std::string line = readLine();
    if (line.empty()) return lines;
    lines.push_back(line);
    if (line == ".\r\n" || (lines.size() == 1 && line.rfind("-ERR", 0) == 0)) return lines;
  }
}

std::string PopClient::readAll(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string all;
  all.swap(pending_);
  while (fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[8192];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    all.append(chunk, static_cast<size_t>(n));
  }
  return all;
}

bool PopClient::closedWithin(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char chunk[8192];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return true;
      pending_.append(chunk, static_cast<size_t>(n));
    }
  }
  return false;
}

void PopClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool LogIn(PopClient& client, int port) {
  if (!client.connect(port)) return false;
  if (client.readLine().rfind("+OK", 0) != 0) return false;
  if (client.command(std::string("USER ") + kUser) != "+OK\r\n") return false;
  return client.command(std::string("PASS ") + kPassword) == "+OK\r\n";
}

// ---- digests and encodings ----

bool IsChallengeText(const std::string& text, long pid) {
  if (text.size() < 6 || text.front() != '<' || text.back() != '>') return false;
  const size_t dot = text.find('.');
  const size_t at = text.find('@');
  if (dot == std::string::npos || at == std::string::npos || dot < 2 || at < dot + 2 || at + 2 > text.size() - 1)
    return false;
  auto digits = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
  };
  if (!digits(1, dot) || !digits(dot + 1, at) || text.find('>') != text.size() - 1) return false;
  return pid == 0 || text.substr(1, dot - 1) == std::to_string(pid);
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string HmacMd5Hex(const std::string& k, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_md5(), k.data(), static_cast<int>(k.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  size_t length = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --length;
  out.resize(length);
  return out;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  static int counter = 0;
  const std::string outputFile = HomePath("program-output-" + std::to_string(++counter) + ".txt");
  ProgramResult result;
  const pid_t pid = spawn(argv, outputFile);
  if (pid <= 0) return result;
  result.exitCode = waitExit(pid, timeoutMs);
  if (result.exitCode == -1) {
    ::kill(pid, SIGKILL);
    waitExit(pid, 5000);
  }
  result.output = ReadFile(outputFile);
  return result;
}

}  // namespace poptest
