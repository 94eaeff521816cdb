// The temporary installation, the zvimaps process and the IMAP client of the
// IMAP tests.
#include "services/imap/tests/imap_test_support.h"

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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/registry.h"

extern char** environ;

namespace imaptest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr const char* kRoot = "SOFTWARE\\Zelvane\\Zelvane";

// Set up while the program starts, before any code reads the variables.
struct Installation {
  std::string home;
  Installation() {
    char pattern[] = "/tmp/imap-tests-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) std::abort();
    home = made;
    for (const char* sub : {"registry", "run", "logs", "certs", "config", "data", "app"})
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
    if (!std::getenv("IMAP_TESTS_KEEP")) fs::remove_all(home, ignored);
  }
};

Installation& installation() {
  static Installation instance;
  return instance;
}

const bool g_ready = (installation(), true);

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Every library of the build, and the stand-ins the tests add, in the folder
// the service is told is its application directory.
void layOutApplicationDirectory() {
  const std::string app = HomePath("app");
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(app, ignored)) fs::remove(entry.path(), ignored);
  for (const auto& entry : fs::directory_iterator(ZV_APP_DIR, ignored)) {
    if (entry.path().extension() != ".so") continue;
    fs::create_symlink(entry.path(), fs::path(app) / entry.path().filename(), ignored);
  }
  for (const auto& entry : fs::directory_iterator(IMAP_TEST_PROVIDER_DIR, ignored)) {
    const fs::path target = fs::path(app) / entry.path().filename();
    fs::remove(target, ignored);
    fs::create_symlink(entry.path(), target, ignored);
  }
}

void makeCertificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(kCertificateSubject),
                             -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_sign(cert, key, EVP_sha256());
  if (FILE* f = std::fopen(HomePath("certs/imap-test.pem").c_str(), "w")) {
    PEM_write_X509(f, cert);
    std::fclose(f);
  }
  if (FILE* f = std::fopen(HomePath("certs/imap-test.key").c_str(), "w")) {
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}

std::string rootKey(const std::string& relative) { return relative.empty() ? kRoot : std::string(kRoot) + "\\" + relative; }

}  // namespace

const std::string& Home() { return installation().home; }
std::string HomePath(const std::string& relative) { return Home() + "/" + relative; }
std::string LogDirectory() { return HomePath("logs"); }
std::string MailRoot() { return HomePath("data/POSTOFFICES"); }

void SetDword(const std::string& key, const std::string& name, unsigned value) {
  zv::reg::setDword(Hive::LocalMachine, key, name, value);
}
void SetString(const std::string& key, const std::string& name, const std::string& value) {
  zv::reg::setString(Hive::LocalMachine, key, name, value);
}
void SetImapDword(const std::string& name, unsigned value) { SetDword(kImapKey, name, value); }
void SetImapString(const std::string& name, const std::string& value) { SetString(kImapKey, name, value); }

void ResetConfiguration(const std::vector<std::string>& extraLogins) {
  std::error_code ignored;
  zv::reg::deleteKey(Hive::LocalMachine, kRoot);
  for (const char* folder : {"config", "data", "logs"}) {
    fs::remove_all(HomePath(folder), ignored);
    fs::create_directories(HomePath(folder));
  }
  layOutApplicationDirectory();
  if (!fs::exists(HomePath("certs/imap-test.pem"))) makeCertificate();

  SetString(kRoot, "Application Directory", HomePath("app"));
  SetString(kRoot, "Configuration Directory", HomePath("config"));
  SetString(kRoot, "Data Directory", HomePath("data"));
  SetString(rootKey("Security"), "Default SSL Certificate", kCertificateSubject);
  const struct {
    const char* area;
    const char* backend;
  } providers[] = {
      {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
      {"Providers\\Authentication", "ZVAIAUTD.DLL"},
      {"Providers\\System", "ZVAISOTD.DLL"},
  };
  for (const auto& p : providers) {
    SetString(rootKey(p.area), "Current Provider", "Tab Delimited");
    SetString(rootKey(std::string(p.area) + "\\Tab Delimited"), "Provider DLL", p.backend);
  }

  writeText(HomePath("config/POSTOFFICE.TAB"), std::string(kPostoffice) + "\t1\t" + kPostoffice +
                                                   "\r\nclosed.test\t0\tclosed.test");
  writeText(HomePath("config/POSTOFFICES/") + kPostoffice + "/MAILBOX.TAB", std::string(kMailbox) + "\t1\t0\t0\t");
  std::string logins = std::string(kMailbox) + "@" + kPostoffice + "\t1\t" + kPassword + "\t" + kPostoffice +
                       "\tUSER\tTest login";
  for (const std::string& line : extraLogins) logins += "\r\n" + line;
  writeText(HomePath("config/AUTH.TAB"), logins);
  fs::create_directories(MailRoot() + "/" + kPostoffice + "/MAILROOT/" + kMailbox + "/INBOX");

  SetImapString("Inbound Server Bindings", "127.0.0.1");
  SetImapString("Debug Log File Directory", LogDirectory());
  SetImapString("Activity Log Directory", LogDirectory());
  SetImapString("W3C Logging Directory", LogDirectory());
  SetImapDword("Debug Enabled", 1);
  SetImapDword("Activity Log Enabled", 1);
  SetImapDword("W3C Logging Enabled", 1);
  SetImapDword("W3C Logging Rollover Frequency", 4);
  SetImapDword("Debug Log Level", 9);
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

std::vector<std::string> StandardLogins() {
  return {
      "dave@example.test\t0\tdavepass\texample.test\tUSER\tDisabled",
      "empty@example.test\t1\t\texample.test\tUSER\tNo password",
      "bob@closed.test\t1\tbobpass\tclosed.test\tUSER\tClosed postoffice",
      std::string(kQuoteUser) + "\t1\t" + kQuotePassword + "\texample.test\tUSER\tQuotes",
      std::string("carol@example.test\t1\t") + kCarolPassword + "\texample.test\tUSER\tSpace",
  };
}

std::string ConnectGreeted(ImapConnection& connection, int port, bool tls) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (connection.connect(port, tls)) {
      std::string greeting = connection.readLine();
      if (greeting.rfind("* OK ", 0) == 0) return greeting;
    }
    connection.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// ---- the service process ----

namespace {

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
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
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

bool portAccepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return ok;
}

}  // namespace

ImapServer::~ImapServer() {
  if (pid_ > 0) stop();
}

bool ImapServer::start(int waitPort) { return startUntil([waitPort] { return portAccepts(waitPort); }); }

bool ImapServer::startUntil(const std::function<bool()>& ready) {
  static int counter = 0;
  outputFile_ = HomePath("zvimaps-output-" + std::to_string(++counter) + ".txt");
  pid_ = spawn({std::string(ZV_APP_DIR) + "/zvimaps", "-debug"}, outputFile_);
  if (pid_ <= 0) return false;
  bool exited = false;
  const bool up = WaitFor(
      [&] {
        if (ready()) return true;
        exited = waitExit(pid_, 0) != -1;
        return exited;
      },
      15000);
  if (exited) pid_ = -1;
  return up && !exited;
}

int ImapServer::stop(int timeoutMs) {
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

std::string ImapServer::output() const { return ReadFile(outputFile_); }

// ---- the client ----

struct ImapConnection::State {
  int socket = -1;
  SSL_CTX* context = nullptr;
  SSL* tls = nullptr;
  std::string buffer;
};

ImapConnection::ImapConnection() : state_(std::make_unique<State>()) {}
ImapConnection::~ImapConnection() { close(); }

bool ImapConnection::connect(int port, bool tls) {
  close();
  state_->socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(state_->socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close();
    return false;
  }
  if (!tls) return true;
  state_->context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(state_->context, SSL_VERIFY_NONE, nullptr);
  state_->tls = SSL_new(state_->context);
  SSL_set_fd(state_->tls, state_->socket);
  timeval timeout{5, 0};
  ::setsockopt(state_->socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (SSL_connect(state_->tls) != 1) {
    ERR_clear_error();
    close();
    return false;
  }
  return true;
}

std::string ImapConnection::readLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t lf = state_->buffer.find('\n');
    if (lf != std::string::npos) {
      std::string line = state_->buffer.substr(0, lf + 1);
      state_->buffer.erase(0, lf + 1);
      return line;
    }
    if (state_->socket < 0) return "";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    char chunk[4096];
    int n = 0;
    if (state_->tls && SSL_pending(state_->tls) > 0) {
      n = SSL_read(state_->tls, chunk, sizeof chunk);
    } else {
      pollfd p{state_->socket, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      n = state_->tls ? SSL_read(state_->tls, chunk, sizeof chunk)
                      : static_cast<int>(::recv(state_->socket, chunk, sizeof chunk, 0));
    }
    if (n <= 0) {
      if (state_->tls) {
        const int error = SSL_get_error(state_->tls, n);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ) continue;
      }
      return "";
    }
    state_->buffer.append(chunk, static_cast<size_t>(n));
  }
}

bool ImapConnection::send(const std::string& data) {
  if (state_->socket < 0) return false;
  if (state_->tls) return SSL_write(state_->tls, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(state_->socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::vector<std::string> ImapConnection::command(const std::string& tag, const std::string& text) {
  std::vector<std::string> lines;
  if (!send(tag + " " + text + "\r\n")) return lines;
  for (;;) {
    std::string line = readLine();
    if (line.empty()) return lines;
    lines.push_back(line);
    if (line.compare(0, tag.size() + 1, tag + " ") == 0) return lines;
  }
}

bool ImapConnection::closedWithin(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{state_->socket, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      char chunk[4096];
      const int n = state_->tls ? SSL_read(state_->tls, chunk, sizeof chunk)
                                : static_cast<int>(::recv(state_->socket, chunk, sizeof chunk, 0));
      if (n <= 0) {
        if (state_->tls && SSL_get_error(state_->tls, n) == SSL_ERROR_WANT_READ) continue;
        ERR_clear_error();
        return true;
      }
      state_->buffer.append(chunk, static_cast<size_t>(n));
    }
  }
  return false;
}

void ImapConnection::close() {
  if (state_->tls) SSL_free(state_->tls);
  if (state_->context) SSL_CTX_free(state_->context);
  if (state_->socket >= 0) ::close(state_->socket);
  state_->tls = nullptr;
  state_->context = nullptr;
  state_->socket = -1;
  state_->buffer.clear();
}

std::string LastLine(const std::vector<std::string>& lines) { return lines.empty() ? "" : lines.back(); }

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool matchFrom(const std::string& text, size_t t, const std::string& shape, size_t s) {
  if (s == shape.size()) return t == text.size();
  const char k = shape[s];
  if (k == '#') return t < text.size() && isDigit(text[t]) && matchFrom(text, t + 1, shape, s + 1);
  if (k == '+' || k == '*') {
    size_t end = t;
    while (end < text.size() && (k == '+' ? isDigit(text[end]) : text[end] != '\t' && text[end] != '\r' && text[end] != '\n')) {
      ++end;
      if (matchFrom(text, end, shape, s + 1)) return true;
    }
    return false;
  }
  return t < text.size() && text[t] == k && matchFrom(text, t + 1, shape, s + 1);
}

}  // namespace

bool MatchesShape(const std::string& text, const std::string& shape) { return matchFrom(text, 0, shape, 0); }

std::string LineWith(const std::string& log, const std::string& marker) {
  const size_t at = log.find(marker);
  if (at == std::string::npos) return "";
  const size_t start = log.rfind('\n', at);
  const size_t end = log.find('\n', at);
  return log.substr(start == std::string::npos ? 0 : start + 1,
                    end == std::string::npos ? std::string::npos : end - (start == std::string::npos ? 0 : start + 1));
}

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// ---- encodings ----

std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Decode(const std::string& text) {
  std::string out(text.size(), '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return "";
  size_t padding = 0;
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++padding;
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

std::string HmacMd5Hex(const std::string& key, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), digest, &length);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// ---- files and programs ----

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    if (it->is_regular_file(ignored)) files.emplace_back(it->path().string(), ReadFile(it->path().string()));
  }
  return files;
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

ProgramResult RunProgram(const std::vector<std::string>& argv, int timeoutMs) {
  static int counter = 0;
  const std::string out = HomePath("program-output-" + std::to_string(++counter) + ".txt");
  ProgramResult result;
  const pid_t pid = spawn(argv, out);
  if (pid < 0) return result;
  result.exitCode = waitExit(pid, timeoutMs);
  if (result.exitCode == -1) {
    ::kill(pid, SIGKILL);
    waitExit(pid, 5000);
  }
  result.output = ReadFile(out);
  return result;
}

}  // namespace imaptest
