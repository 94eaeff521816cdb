// Reading and rewriting queue command files.
#include "store/api/command_messages.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/confined_paths.h"
#include "store/files/record_fields.h"
#include "store/files/server_folders.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

struct CommandListing {
  bool open = false;
  std::vector<std::string> names;
  size_t next = 0;
};

thread_local CommandListing listing;

bool startsWith(const std::string& line, const char* key) { return line.compare(0, strlen(key), key) == 0; }

// A decimal prefix (blanks, a sign, digits), held within 32 bits.
int32_t numberOf(const std::string& text) {
  errno = 0;
  long long value = strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The file's lines without their line ends (CR and LF only).
std::vector<std::string> linesOf(const std::string& data) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string::npos ? data.size() : end;
    std::string line = data.substr(start, stop - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(std::move(line));
    start = end == std::string::npos ? data.size() : end + 1;
  }
  return lines;
}

std::string itemPath(const CommandMessage& message) {
  std::string directory = CommandQueueDirectory(message);
  std::string name;
  if (directory.empty() || !ReadRecordText(message.MessageID, name) || !zv::names::isValidComponent(name)) return {};
  std::string path = zv::path::resolve(zv::path::join(directory, name));
  return path.size() < PATH_MAX ? path : std::string();
}

bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

int returnNext(CommandMessage& message) {
  while (listing.open && listing.next < listing.names.size()) {
    const std::string& name = listing.names[listing.next++];
    if (WriteRecordText(message.MessageID, name)) return 1;  // a name too long for the record is passed over
  }
  listing = CommandListing{};
  return 0;
}

}  // namespace

std::string CommandQueueDirectory(const CommandMessage& message) {
  std::string queuePath;
  if (!ReadRecordText(message.QueuePath, queuePath)) return {};
  return ServerFolderDirectory(queuePath, kConnectorRootFolder | kBadMailFolder | kQuarantineFolder);
}

int CommandMessageFindFirst(CommandMessage& message) {
  listing = CommandListing{};
  std::string directory = CommandQueueDirectory(message);
  if (directory.empty()) return 0;
  for (const zv::path::DirEntry& entry : zv::path::list(directory, "*.MAI"))
    if (!entry.isDirectory) listing.names.push_back(entry.name);
  listing.open = true;
  return returnNext(message);
}

int CommandMessageFindNext(CommandMessage& message) { return returnNext(message); }

int CommandMessageGet(CommandMessage& message) {
  std::string path = itemPath(message);
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return 0;
  for (const std::string& line : linesOf(data)) {
    if (line.empty()) continue;
    auto valueOf = [&line](const char* key) { return line.substr(strlen(key)); };
    if (startsWith(line, "DomainName=")) WriteRecordTextCut(message.DomainName, valueOf("DomainName="));
    else if (startsWith(line, "Recipients=")) WriteRecordTextCut(message.Recipients, valueOf("Recipients="));
    else if (startsWith(line, "Sender=")) WriteRecordTextCut(message.Sender, valueOf("Sender="));
    else if (startsWith(line, "Retries=")) message.Retries = numberOf(valueOf("Retries="));
    else if (startsWith(line, "NextSendTime=")) message.NextSendTime = numberOf(valueOf("NextSendTime="));
    else if (startsWith(line, "TimeAcquired=")) message.TimeAcquired = numberOf(valueOf("TimeAcquired="));
    else if (startsWith(line, "MessageID=")) WriteRecordTextCut(message.MessageID, valueOf("MessageID="));
    else if (startsWith(line, "Priority=")) WriteRecordTextCut(message.Priority, valueOf("Priority="));
    else if (startsWith(line, "Status=")) WriteRecordTextCut(message.Status, valueOf("Status="));
  }
  return 1;
}

int CommandMessageSet(const CommandMessage& message) {
  std::string path = itemPath(message);
  if (path.empty()) return 0;
  struct Field {
    const char* key;
    std::string value;
  };
  std::vector<Field> fields(9);
  std::string messageId;
  if (!ReadRecordText(message.Recipients, fields[0].value) || !ReadRecordText(message.Server, fields[1].value) ||
      !ReadRecordText(message.Sender, fields[2].value) || !ReadRecordText(message.MessageID, messageId) ||
      !ReadRecordText(message.Priority, fields[7].value) || !ReadRecordText(message.Status, fields[8].value))
    return 0;
  fields[0].key = "Recipients=";
  fields[1].key = "Server=";
  fields[2].key = "Sender=";
  fields[3] = {"Retries=", std::to_string(message.Retries)};
  fields[4] = {"NextSendTime=", std::to_string(message.NextSendTime)};
  fields[5] = {"TimeAcquired=", std::to_string(message.TimeAcquired)};
  fields[6] = {"MessageID=", messageId};
  fields[7].key = "Priority=";
  fields[8].key = "Status=";
  for (const Field& field : fields)
    if (hasLineBreak(field.value)) return 0;

  std::string existing;
  if (zv::path::exists(path) && !zv::path::readFile(path, existing)) return 0;
  // Each written key takes the place of its first line; later lines of the
  // same key would win over it when read, so they go. Keys the file did not
  // hold follow at the end, in the order above.
  std::vector<bool> written(fields.size(), false);
  std::string text;
  for (const std::string& line : linesOf(existing)) {
    size_t known = fields.size();
    for (size_t i = 0; i < fields.size(); ++i)
      if (startsWith(line, fields[i].key)) known = i;
    if (known == fields.size()) {
      text += line + "\r\n";
    } else if (!written[known]) {
      text += fields[known].key + fields[known].value + "\r\n";
      written[known] = true;
    }
  }
  for (size_t i = 0; i < fields.size(); ++i)
    if (!written[i]) text += fields[i].key + fields[i].value + "\r\n";
  return zv::path::writeFileAtomic(path, text) ? 1 : 0;
}

}  // namespace zv::store
