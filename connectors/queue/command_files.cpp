#include "connectors/queue/command_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/clock.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/smtp.h"
#include "common/win_compat.h"
#include "connectors/queue/queue_file_lock.h"
#include "platform/file_modes.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::queue {
namespace {

// A reader takes at most this much of a line; the rest of a longer line is
// no line of its own, so text inside a long value never counts as a key.
constexpr size_t kLineLimit = 24999;

std::atomic<int> retryAttempts{10};
std::atomic<int> retryDelayMs{2000};

bool startsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

int32_t numberOf(std::string_view text) {
  std::string copy(text.substr(0, 64));
  long long value = strtoll(copy.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

int64_t currentTime(int64_t now) { return now >= 0 ? now : GetUnixTime(); }

// One line of a file: where it starts, the length of its text and of its
// line end (CR LF, LF, or none at the end of the file).
struct Line {
  size_t start = 0;
  size_t length = 0;
  size_t endLength = 0;
};

std::vector<Line> splitLines(std::string_view data) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t lf = data.find('\n', start);
    Line line;
    line.start = start;
    if (lf == std::string_view::npos) {
      line.length = data.size() - start;
    } else {
      line.length = lf - start;
      line.endLength = 1;
      if (line.length > 0 && data[lf - 1] == '\r') {
        --line.length;
        line.endLength = 2;
      }
    }
    lines.push_back(line);
    start += line.length + line.endLength;
  }
  return lines;
}

std::string_view textOf(std::string_view data, const Line& line) { return data.substr(line.start, line.length); }

std::string itemPath(std::string_view root, const MessageContext& message, std::string_view queue) {
  std::string directory = QueueDirectory(root, FieldText(message.ConnectorName), queue);
  std::string_view id = FieldText(message.MessageID);
  if (directory.empty() || !zv::names::isValidComponent(id)) return {};
  std::string path = zv::path::resolve(zv::path::join(directory, id));
  return path.size() < PATH_MAX ? path : std::string();
}

struct Key {
  const char* name;
  std::string value;
};

// Key lines in order, each ended by CR LF; "" when a value holds a line
// break or a field is not a terminated text.
bool formatKeys(const std::vector<Key>& keys, std::string& text) {
  text.clear();
  for (const Key& key : keys) {
    if (hasLineBreak(key.value)) return false;
    text += key.name;
    text += '=';
    text += key.value;
    text += "\r\n";
  }
  return true;
}

template <size_t N>
bool textField(const char (&field)[N], std::string& out) {
  if (!FieldTerminated(field)) return false;
  out = std::string(FieldText(field));
  return true;
}

}  // namespace

std::string ConnectorRootDirectory() {
  std::string root = zv::settings::readText(zv::settings::connectors::ConnectorRootDirectory);
  if (!root.empty()) return root;
  return zv::path::join(zv::home::homeDirectory(), "queues");
}

std::string QueueDirectory(std::string_view root, std::string_view connector, std::string_view queue) {
  if (root.empty() || !zv::names::isValidComponent(connector) || !zv::names::isValidComponent(queue)) return {};
  return zv::path::resolve(zv::path::join(zv::path::join(root, connector), queue));
}

int GetDSNStatus() {
  static const int status = static_cast<int>(zv::settings::readNumber(zv::settings::smtp::DSNStatus));
  return status;
}

int ReadCommandFile(std::string_view root, MessageContext& message, bool withDSN) {
  std::string path = itemPath(root, message, "Outgoing");
  return path.empty() ? 0 : ReadCommandFileAt(path, message, withDSN, false);
}

int ReadCommandFileAt(const std::string& path, MessageContext& message, bool withDSN, bool withSubmitter) {
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return 0;
  ParseCommandFileText(data, message, withDSN, withSubmitter);
  return 1;
}

void ParseCommandFileText(std::string_view all, MessageContext& message, bool withDSN, bool withSubmitter) {
  for (const Line& line : splitLines(all)) {
    std::string_view text = textOf(all, line).substr(0, kLineLimit);
    if (text.empty()) continue;
    auto take = [&text](std::string_view key) {
      return startsWith(text, key) && text.size() > key.size() && text[key.size()] == '=';
    };
    auto value = [&text](std::string_view key) { return text.substr(key.size() + 1); };
    if (take("DomainName")) SetFieldText(message.DomainName, value("DomainName"));
    else if (take("Recipients")) SetFieldText(message.Recipients, value("Recipients"));
    else if (take("Sender")) SetFieldText(message.Sender, value("Sender"));
    else if (take("Retries")) message.Retries = numberOf(value("Retries"));
    else if (take("NextSendTime")) message.NextSendTime = numberOf(value("NextSendTime"));
    else if (take("TimeAcquired")) message.TimeAcquired = numberOf(value("TimeAcquired"));
    else if (take("MessageID")) SetFieldText(message.MessageID, value("MessageID"));
    else if (take("ClientIP")) SetFieldText(message.ClientIP, value("ClientIP"));
    else if (take("Subject")) SetFieldText(message.Subject, value("Subject"));
    else if (take("DSNFlags")) {
      if (withDSN) SetFieldText(message.DSNFlags, value("DSNFlags"));
    } else if (take("Priority")) SetFieldText(message.Priority, value("Priority"));
    else if (take("CommandType")) SetFieldText(message.CommandType, value("CommandType"));
    else if (take("Status")) SetFieldText(message.Status, value("Status"));
    else if (!withSubmitter) continue;
    else if (take("Server")) SetFieldText(message.Server, value("Server"));
    else if (take("Account")) SetFieldText(message.Account, value("Account"));
    else if (take("User")) SetFieldText(message.User, value("User"));
    else if (take("AuthenticationStatus")) message.AuthenticationStatus = numberOf(value("AuthenticationStatus"));
  }
}

std::optional<std::string> CommandFileValue(std::string_view text, std::string_view key) {
  for (const Line& line : splitLines(text)) {
    const std::string_view content = textOf(text, line);
    if (content.size() > key.size() && content[key.size()] == '=' && startsWith(content, key))
      return std::string(content.substr(key.size() + 1));
  }
  return std::nullopt;
}

int WriteCommandFile(std::string_view root, const MessageContext& message) {
  std::string path = itemPath(root, message, "Outgoing");
  std::string text;
  if (path.empty() || !FormatCommandFile(message, text)) return 0;
  return WriteQueueFileWithRetry(path, text);
}

bool FormatCommandFile(const MessageContext& message, std::string& text) {
  std::vector<Key> keys{{"Recipients", {}}, {"Server", {}}, {"Sender", {}},
                        {"Retries", std::to_string(message.Retries)},
                        {"NextSendTime", std::to_string(message.NextSendTime)},
                        {"TimeAcquired", std::to_string(message.TimeAcquired)},
                        {"AuthenticationStatus", std::to_string(message.AuthenticationStatus)},
                        {"MessageID", {}}, {"ClientIP", {}}, {"Priority", {}}, {"Status", {}}};
  if (!textField(message.Recipients, keys[0].value) || !textField(message.Server, keys[1].value) ||
      !textField(message.Sender, keys[2].value) || !textField(message.MessageID, keys[7].value) ||
      !textField(message.ClientIP, keys[8].value) || !textField(message.Priority, keys[9].value) ||
      !textField(message.Status, keys[10].value))
    return false;
  return formatKeys(keys, text);
}

int WriteInboundCommandFile(std::string_view root, const MessageContext& message, bool withDSN, bool flushed,
                            std::string_view owner) {
  std::string path;
  if (flushed) {
    path = itemPath(root, message, "Inbound");
  } else if (const std::string folder = QueueDirectory(root, FieldText(message.ConnectorName), "Inbound");
             !folder.empty() && zv::names::isValidComponent(FieldText(message.MessageID))) {
    // A new item's name is new: there is no other spelling of it to look for.
    path = zv::path::join(folder, FieldText(message.MessageID));
  }
  if (path.empty() || path.size() >= PATH_MAX) return 0;
  std::string recipients, server, sender, clientIp, user, dsnFlags, account, status, commandType, subject;
  if (!textField(message.Recipients, recipients) || !textField(message.Server, server) ||
      !textField(message.Sender, sender) || !textField(message.ClientIP, clientIp) ||
      !textField(message.User, user) || !textField(message.DSNFlags, dsnFlags) ||
      !textField(message.Account, account) || !textField(message.Status, status) ||
      !textField(message.CommandType, commandType) || !textField(message.Subject, subject))
    return 0;
  std::vector<Key> keys{{"Recipients", recipients},
                        {"Server", server},
                        {"Sender", sender},
                        {"TimeAcquired", std::to_string(message.TimeAcquired)},
                        {"ClientIP", clientIp},
                        {"AuthenticationStatus", std::to_string(message.AuthenticationStatus)}};
  if (message.AuthenticationStatus != 0) keys.push_back({"User", user});
  if (withDSN) keys.push_back({"DSNFlags", dsnFlags});
  keys.push_back({"Account", account});
  keys.push_back({"Status", status});
  keys.push_back({"CommandType", commandType});
  keys.push_back({"Subject", subject});
  if (!owner.empty()) keys.push_back({"Owner", std::string(owner)});
  std::string text;
  if (!formatKeys(keys, text)) return 0;
  if (flushed) return WriteQueueFileWithRetry(path, text);
  // Written whole before it has a name: a reader never sees half of it, and
  // a writer that ends halfway leaves nothing.
  if (const int nameless = zv::path::openNamelessFile(zv::path::parent(path)); nameless >= 0) {
    const bool written = zv::path::writeAll(nameless, text);
    const bool named = written && zv::path::nameFile(nameless, path) == 0;
    const int error = errno;
    ::close(nameless);
    if (named) return 1;
    if (!written || !zv::path::namelessUnsupported(error)) {
      zv::path::setLastError(zv::path::win32Error(error));
      return 0;
    }
  } else if (!zv::path::namelessUnsupported(errno)) {
    zv::path::setLastError(zv::path::win32Error(errno));
    return 0;
  }
  // Else whole by rename (the staging name ends with its writer's process,
  // for the look for what a writer that ended left).
  const std::string temporary = path + "." + std::to_string(::getpid()) + kStagingSuffix;
  const int fd = zv::path::openFile(temporary, O_WRONLY | O_CREAT | O_EXCL);
  if (fd < 0) return 0;
  const bool written = zv::path::writeAll(fd, text);
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  return 1;
}

int ClaimCommandFile(std::string_view queueDirectory, std::string_view fileName, const ClaimRule& rule,
                     int64_t now) {
  if (queueDirectory.empty() || !zv::names::isValidComponent(fileName) || hasLineBreak(rule.claimedStatus) ||
      rule.waitingStatus.empty())
    return 0;
  std::string path = zv::path::resolve(zv::path::join(queueDirectory, fileName));
  QueueFileLock lock;
  std::string data;
  if (lock.acquire(path) != QueueFileLock::Result::Locked || !lock.readAll(data)) return 0;

  std::string_view all(data);
  int64_t sendTime = 0;
  std::string status;
  const Line* statusLine = nullptr;
  std::vector<Line> lines = splitLines(all);
  for (const Line& line : lines) {
    std::string_view text = textOf(all, line);
    if (startsWith(text, "NextSendTime=")) sendTime = numberOf(text.substr(13));
    else if (startsWith(text, "Status=")) {
      status = std::string(text.substr(7, 63));
      statusLine = &line;
    }
    if (sendTime > 0 && !status.empty()) break;
  }
  const std::string_view waiting(rule.waitingStatus);
  if (statusLine == nullptr || !zv::path::equalNoCase(std::string_view(status).substr(0, waiting.size()), waiting) ||
      (rule.honourSendTime && currentTime(now) < sendTime))
    return 0;

  size_t valueStart = statusLine->start + 7;
  std::string text = data.substr(0, valueStart);
  text += rule.claimedStatus;
  text += data.substr(statusLine->start + statusLine->length);
  // Replaced under the lock; a claim that waited for it then finds the
  // file it held replaced and gives up.
  return zv::path::writeFileAtomic(path, text) ? 1 : 0;
}

int LockCommandFile(std::string_view queueDirectory, std::string_view fileName, std::string_view newStatus,
                    int64_t now) {
  return ClaimCommandFile(queueDirectory, fileName, ClaimRule{"Unsent", std::string(newStatus), true}, now);
}

int ResetMessageStatus(std::string_view queueDirectory, std::string_view fileName, int64_t now) {
  if (queueDirectory.empty() || !zv::names::isValidComponent(fileName)) return 0;
  std::string path = zv::path::resolve(zv::path::join(queueDirectory, fileName));
  std::string data;
  if (!zv::path::readFile(path, data)) return 0;
  const std::string time = std::to_string(static_cast<int32_t>(currentTime(now)));

  int sawStatus = 0;
  std::string text;
  std::string_view all(data);
  for (const Line& line : splitLines(all)) {
    std::string_view content = textOf(all, line);
    if (startsWith(content, "Status=")) {
      text += "Status=Unsent\r\n";
      sawStatus = 1;
    } else if (startsWith(content, "TimeAcquired=")) {
      text += "TimeAcquired=" + time + "\r\n";
    } else if (startsWith(content, "NextSendTime=")) {
      text += "NextSendTime=" + time + "\r\n";
    } else if (startsWith(content, "Retries=")) {
      text += "Retries=0\r\n";
    } else {
      text += content;
      if (line.endLength > 0) text += "\r\n";
    }
  }
  if (!WriteQueueFileWithRetry(path, text)) {
    fputs("Module=SetMessageStatus could not update Message Command File. (write error!).\n", stderr);
    return 0;
  }
  return sawStatus;
}

int DeleteCommandFile(std::string_view root, const MessageContext& message) {
  std::string path = itemPath(root, message, "Outgoing");
  return !path.empty() && zv::path::removeFile(path) ? 1 : 0;
}

void SetQueueWriteRetry(int attempts, int delayMs) {
  retryAttempts = attempts > 0 ? attempts : 1;
  retryDelayMs = delayMs > 0 ? delayMs : 0;
}

int WriteQueueFileWithRetry(const std::string& path, std::string_view data) {
  const int attempts = retryAttempts.load();
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    QueueFileLock lock;
    QueueFileLock::Result held = lock.acquire(path);
    if ((held == QueueFileLock::Result::Locked || held == QueueFileLock::Result::Missing) &&
        zv::path::writeFileAtomic(path, data))
      return 1;
    lock.release();
    if (attempt < attempts) SleepWithMessageLoop(retryDelayMs.load());
  }
  return 0;
}

int RewriteRecipients(const std::string& path, std::string_view recipients) {
  if (recipients.size() >= sizeof(MessageContext::Recipients)) return 0;
  return RewriteCommandFileKeys(path, {{"Recipients", std::string(recipients)}});
}

int RewriteCommandFileKeys(const std::string& path, const std::vector<KeyValue>& keys,
                           std::string_view onlyWhileStatus) {
  for (const KeyValue& key : keys)
    if (key.key.empty() || hasLineBreak(key.key) || key.key.find('=') != std::string::npos || hasLineBreak(key.value))
      return 0;
  const int attempts = retryAttempts.load();
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    QueueFileLock lock;
    QueueFileLock::Result held = lock.acquire(path);
    if (held == QueueFileLock::Result::Missing || held == QueueFileLock::Result::Failed) return 0;
    std::string data;
    if (held == QueueFileLock::Result::Locked && lock.readAll(data)) {
      std::string_view all(data);
      std::string text;
      std::vector<bool> replaced(keys.size(), false);
      bool statusMatches = onlyWhileStatus.empty();
      for (const Line& line : splitLines(all)) {
        std::string_view content = textOf(all, line);
        if (!statusMatches && startsWith(content, "Status=")) {
          std::string_view status = content.substr(7);
          statusMatches = zv::path::equalNoCase(status.substr(0, onlyWhileStatus.size()), onlyWhileStatus);
        }
        size_t which = keys.size();
        for (size_t k = 0; k < keys.size(); ++k)
          if (startsWith(content, keys[k].key) && content.size() > keys[k].key.size() &&
              content[keys[k].key.size()] == '=') {
            which = k;
            break;
          }
        if (which < keys.size()) {
          if (replaced[which]) continue;  // a later line of the key would win when read
          text += keys[which].key + "=" + keys[which].value;
          replaced[which] = true;
        } else {
          text += content;
        }
        text += all.substr(line.start + line.length, line.endLength);
      }
      if (!statusMatches) return 0;
      for (size_t k = 0; k < keys.size(); ++k) {
        if (replaced[k]) continue;
        if (!text.empty() && text.back() != '\n') text += "\r\n";
        text += keys[k].key + "=" + keys[k].value + "\r\n";
      }
      return zv::path::writeFileAtomic(path, text) ? 1 : 0;
    }
    lock.release();
    if (attempt < attempts) SleepWithMessageLoop(retryDelayMs.load());
  }
  return 0;
}

}  // namespace zv::queue
