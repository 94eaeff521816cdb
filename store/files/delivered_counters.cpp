// Delivered counters.
#include "store/files/delivered_counters.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_file_listing.h"

namespace zv::store {
namespace {

// The number between the leading "_" and the first "."; 0 without digits.
int counterNumber(const std::string& name) {
  long long n = 0;
  for (size_t i = 1; i < name.size() && isdigit(static_cast<unsigned char>(name[i])); ++i) {
    n = n * 10 + (name[i] - '0');
    if (n >= INT_MAX - 1) return INT_MAX - 1;  // room for the next delivery
  }
  return static_cast<int>(n);
}

// The counter file's lines, as a text-mode read gives them.
void appendLines(const std::string& path, std::string& text, size_t limit) {
  std::string data;
  if (!zv::path::readFile(path, data)) return;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string::npos ? data.size() : end;
    std::string line = data.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end != std::string::npos) line += '\n';
    if (line.size() > 1023) line.resize(1023);
    if (text.size() + line.size() >= limit) break;
    text += line;
    start = end == std::string::npos ? data.size() : end + 1;
  }
}

std::string mailboxDirectoryOf(const char* postoffice, const char* mailbox) {
  return StoreMailboxDirectory(postoffice, mailbox);
}

// Appended lines keep text under limit characters.
int takeDeliveredCount(const std::string& mailboxDirectory, std::string* text, size_t limit) {
  if (mailboxDirectory.empty()) return 0;
  int largest = 0;
  std::string largestName;
  // The kept listing of the markers answers without reading the mailbox
  // folder again while none came or went.
  const MessageFileList markers = ListMessageFiles(zv::path::resolve(mailboxDirectory), "_*.NEW");
  for (const MessageFile& entry : *markers.Files) {
    int n = counterNumber(entry.Name);
    if (n > largest) {
      if (largest > 0) zv::path::removeFile(zv::path::join(mailboxDirectory, largestName));
      largest = n;
      largestName = entry.Name;
    } else {
      zv::path::removeFile(zv::path::join(mailboxDirectory, entry.Name));
    }
  }
  if (largest == 0) return 0;
  std::string newest = zv::path::join(mailboxDirectory, largestName);
  if (text && !text->empty()) appendLines(newest, *text, limit);
  zv::path::removeFile(newest);
  return largest;
}

}  // namespace

int TakeDeliveredCount(const std::string& mailboxDirectory, std::string* text) {
  return takeDeliveredCount(mailboxDirectory, text, kDeliveredTextLimit);
}

int TakeDeliveredCount(const std::string& mailboxDirectory, std::span<char> buffer) {
  if (buffer.empty()) return TakeDeliveredCount(mailboxDirectory, static_cast<std::string*>(nullptr));
  size_t limit = std::min(buffer.size(), kDeliveredTextLimit);
  std::string text(buffer.data(), strnlen(buffer.data(), limit - 1));
  int count = takeDeliveredCount(mailboxDirectory, &text, limit);
  memcpy(buffer.data(), text.c_str(), text.size() + 1);
  return count;
}

int TakeMailboxDeliveredCount(const char* postoffice, const char* mailbox, std::string* text) {
  return TakeDeliveredCount(mailboxDirectoryOf(postoffice, mailbox), text);
}

int WriteDeliveredMarker(const char* postoffice, const char* mailbox, const char* text) {
  return WriteDeliveredMarkerIn(mailboxDirectoryOf(postoffice, mailbox), text);
}

int WriteDeliveredMarkerIn(const std::string& directory, const char* text) {
  if (directory.empty()) return 1;
  std::string none;
  int next = TakeDeliveredCount(directory, &none) + 1;
  // A notice to the mailbox's sessions, not mail: it is put in place whole
  // without waiting for the disk (a crash loses a notice, never a message).
  ReplacementFile marker;
  if (marker.Create(zv::path::join(directory, "_" + std::to_string(next) + ".NEW"), ".") &&
      marker.Write(text ? text : "")) {
    marker.SkipSync();
    marker.Commit();
  }
  return 1;
}

}  // namespace zv::store
