// Cleaning a queued message of its infected attachments.
#include "filters/antivirus/plugin_cleaning.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/ascii.h"
#include "common/settings/tables/content_filters.h"
#include "filters/antivirus/message_walk.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/scratch_folder.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

using zv::ascii::startsWithNoCase;

// Counts the bytes of one part's header, line ends included. With 2000 gathered, a line of 47
// bytes still fits and one of 48 does not.
constexpr size_t kPartHeaderLimit = 2047;
constexpr size_t kFlushSize = 65536;

// The cleaned copy: written in blocks, owner-only, never through a link;
// Finish syncs it when it will replace the message and tells whether every
// byte reached the file.
class CopyFile {
 public:
  // Closes the file when Run leaves before Finish; Finish sets fd_ to -1, so the descriptor is not
  // closed twice. Bytes still pending are dropped, not written.
  ~CopyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Create(const std::string& path) {
    // O_TRUNC clears a copy left by an earlier call, so no old tail can follow a shorter new text.
    fd_ = zv::path::openFile(zv::path::resolve(path), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    return fd_ >= 0;
  }
  void Write(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kFlushSize) Flush();
  }
  // Drops what was written so far.
  void Empty() {
    pending_.clear();
    // Truncating does not move the file offset. Without the seek to 0 the next write would land at
    // the old offset and leave a run of zero bytes before it.
    if (fd_ < 0 || ::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) failed_ = true;
  }
  // The order matters: fsync covers only bytes already handed to the kernel, so the flush comes
  // first. An error from close counts as a failed copy too.
  bool Finish(bool sync) {
    Flush();
    if (fd_ >= 0) {
      if (sync && ::fsync(fd_) != 0) failed_ = true;
      if (::close(fd_) != 0) failed_ = true;
      fd_ = -1;
    }
    return !failed_;
  }

 private:
  void Flush() {
    size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from done. An interrupted call
    // is repeated; a result of 0 counts as failure, which also keeps the loop from spinning.
    while (!failed_ && done < pending_.size()) {
      ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) failed_ = true;
      else done += static_cast<size_t>(n);
    }
    // Cleared after a failure as well, so a copy that can no longer succeed does not keep growing
    // in memory.
    pending_.clear();
  }
  int fd_ = -1;
  // Once set it stays set, even through Empty, so one lost write makes Finish report failure
  // whatever is written later.
  bool failed_ = false;
  std::string pending_;
};

// A header field may be folded over several lines; each further line starts with a space or a tab.
bool IsContinuation(std::string_view line) { return !line.empty() && (line[0] == '\t' || line[0] == ' '); }

// Picks the header fields that described the removed attachment. Content-Type is matched together
// with its value, so another type stays, while the encoding and disposition fields go whatever
// they say: a base64 encoding left in place would make mail programs decode the plain replacement
// text.
bool IsApplicationHeader(std::string_view line) {
  static constexpr const char* kDropped[] = {"Content-Type: application", "Content-Type:application",
                                             "Content-Transfer-Encoding: ", "Content-Transfer-Encoding:",
                                             "Content-Disposition: ", "Content-Disposition:"};
  for (const char* prefix : kDropped)
    if (startsWithNoCase(line, prefix)) return true;
  return false;
}

// Serves one message: replaced_ is not reset, so Run is meant to be called once per object. The
// settings, the names and the outcome are held by reference and must outlive it, which holds for
// the local object in CleanMessage.
class Cleaner {
 public:
  Cleaner(const PluginSettings& settings, const std::string& filterName, const std::string& messageFileName,
          ScanOutcome& outcome)
      : settings_(settings), filterName_(filterName), messageFileName_(messageFileName), outcome_(outcome) {
    scratchDirectory_ = RegistryText(filterKey::AntivirusScratchDirectory, filterName);
    mta_ = IsMtaFilter(filterName);
    if (mta_) agents_ = ListedAntivirusFilters();
  }

  // 1 when part n is infected; foundBy names the filter whose scanner said so.
  int ScanPart(int n, std::string& foundBy) {
    // An ordinary filter runs its own scanner only. The MTA filter tries the listed filters in
    // order, stops at the first that answers 1 and takes any other answer as a reason to try the
    // next.
    if (!mta_) {
      foundBy = filterName_;
      return RunScanner(scratchDirectory_, filterName_, messageFileName_, n, outcome_.exitCode, outcome_.virusName);
    }
    for (const std::string& agent : agents_) {
      // A fresh copy for each agent keeps scratchDirectory_ as it was read, whatever the call does
      // to its argument.
      std::string scratchDirectory = scratchDirectory_;
      if (RunScanner(scratchDirectory, agent, messageFileName_, n, outcome_.exitCode, outcome_.virusName) == 1) {
        foundBy = agent;
        return 1;
      }
    }
    return 0;
  }

  bool WholeMessageInfected() {
    // Part number 0 asks for the message as a whole. A hit here spares the rebuilding, so
    // CleanMessage asks this before Run.
    if (settings_.extraction.scanMode != 2 || !mta_) return false;
    std::string foundBy;
    if (ScanPart(0, foundBy) != 1) return false;
    outcome_.agentName = foundBy;
    return true;
  }

  int Run(const std::string& messagePath) {
    // UpdateMessageFile works out this same path from the same setting and names; that is how it
    // finds the copy, as no path is handed over.
    const std::string copyPath = CleanedCopyPath(scratchDirectory_, messageFileName_);
    MessageLines lines;
    if (messagePath.empty() || !lines.Open(messagePath)) return 0;
    // The copy is written only into the message's own folder, never through a link.
    if (copyPath.empty() || !CreateScratchFolder(ScratchFolderPath(scratchDirectory_, messageFileName_)) ||
        !copy_.Create(copyPath))
      return 0;
    WalkState state;
    // The header lines go into the copy as they are read, while the state gathers the type and
    // markers that choose the branch below. Each branch therefore starts at the body with the
    // header already copied.
    ReadMessageHeader(lines, state, messageFileName_, [&](std::string_view line) { copy_.Write(line); });
    int replaced = 0;
    if (state.type == MessageType::Multipart)
      replaced = CleanMultipart(lines, state);
    else if (state.type == MessageType::Application)
      replaced = CleanApplication(lines, state, messagePath);
    else
      replaced = CleanPlain(lines, state);
    // With nothing replaced the copy will not be used, so the costly sync is left out; the file
    // stays in the scratch folder until CleanupScratchArea.
    if (!copy_.Finish(replaced > 0)) {
      // A copy that did not reach the disk whole must never replace the message.
      zv::path::removeFile(copyPath);
      return 0;
    }
    return replaced;
  }

 private:
  // The header constant ends with an empty line, so the text that follows is body. The closing
  // line ends put a blank line between the text and whatever comes next.
  void WriteReplacement(const std::string& foundBy) {
    copy_.Write(kReplacementPartHeader);
    copy_.Write(ReplacementText(foundBy));
    copy_.Write("\r\n\r\n");
  }

  std::string ReplacementText(const std::string& foundBy) {
    std::string text;
    if (!mta_) {
      text = RegistryText(filterKey::AntivirusNotificationMessage, filterName_);
    } else {
      // The agent that found the virus may have its own text; failing that the MTA filter's is
      // taken, and the built-in text last.
      if (!foundBy.empty()) text = RegistryText(filterKey::AntivirusNotificationMessage, foundBy);
      if (text.empty()) text = RegistryText(filterKey::AntivirusNotificationMessage, kMtaFilterName);
    }
    return text.empty() ? kDefaultReplacementText : text;
  }

  // Keeps the count and the name in step; with several infected parts the last finder's name
  // remains.
  void Infected(const std::string& foundBy) {
    ++replaced_;
    outcome_.agentName = foundBy;
  }

  int CleanMultipart(MessageLines& lines, WalkState& state) {
    std::string_view line;
    // Copies everything up to and including the first delimiter. If none comes, the file is used
    // up, the loop below does not run and nothing is replaced.
    while (lines.Next(line)) {
      copy_.Write(line);
      if (BeginsWithMarker(line, state.markers.start)) break;
    }
    while (!lines.AtEnd()) {
      std::string header;
      std::string firstBodyLine;  // a header line that did not fit: the body starts with it
      bool haveFirstBodyLine = false;
      while (lines.Next(line)) {
        if (header.size() + line.size() > kPartHeaderLimit) {
          state.contentType = "text/plain;";
          firstBodyLine = std::string(line);
          haveFirstBodyLine = true;
          break;
        }
        header.append(line);
        // The empty line is appended before the loop ends, so a header copied back is complete
        // with its separator.
        if (IsHeaderEnd(line)) break;
        TakePartHeaderLine(line, state);
      }
      const bool text = IsTextPart(state);
      // Text parts take a number too, though they are not scanned. The scanner is told only this
      // number, so the count must stay in step with the walk that wrote the part files.
      const int n = ++state.partCount;
      std::string foundBy;
      const bool infected = !text && ScanPart(n, foundBy) == 1;
      if (infected) {
        Infected(foundBy);
        WriteReplacement(foundBy);
      } else {
        copy_.Write(header);
      }

      enum class Ended { Not, Start, End } ended = Ended::Not;
      std::string endLine;
      auto body = [&](std::string_view bodyLine) {
        // The closing delimiter is tested first because in MIME it is the opening one plus two
        // hyphens: "--b--" also begins with "--b" and would pass for the start of another part.
        if (BeginsWithMarker(bodyLine, state.markers.end)) {
          ended = Ended::End;
        } else if (BeginsWithMarker(bodyLine, state.markers.start)) {
          ended = Ended::Start;
        } else {
          // An infected part's lines are read but not copied; the replacement text was already
          // written where its header would be.
          if (!infected) copy_.Write(bodyLine);
          return true;
        }
        endLine = std::string(bodyLine);
        return false;
      };
      // The held-back line gets the same marker test as the lines read from the file. If it is a
      // delimiter, no further line is read for this part.
      bool more = !haveFirstBodyLine || body(firstBodyLine);
      while (more && lines.Next(line)) more = body(line);
      if (ended == Ended::End) state.endReached = true;

      // The message ended without a delimiter, so there is none to write.
      if (ended == Ended::Not) continue;
      if (!text && !infected) {
        copy_.Write(endLine);
      } else {
        // A replaced or text part keeps its place in the structure: the
        // closing delimiter stays the closing delimiter.
        copy_.Write(ended == Ended::End ? state.markers.end : state.markers.start);
        copy_.Write("\r\n");
      }
    }
    return replaced_;
  }

  int CleanApplication(MessageLines& lines, WalkState& state, const std::string& messagePath) {
    const int n = ++state.partCount;
    std::string foundBy;
    std::string_view line;
    if (ScanPart(n, foundBy) != 1) {
      while (lines.Next(line)) copy_.Write(line);
      return 0;
    }
    Infected(foundBy);
    // The header copied by Run still describes the attachment. It is thrown away and the message
    // read again from its start, this time leaving out those fields.
    copy_.Empty();
    MessageLines again;
    // Returning 0 and not replaced_ keeps the emptied copy from replacing the message.
    if (!again.Open(messagePath)) return 0;
    bool dropping = false;
    while (again.Next(line)) {
      // The empty line is not copied, so the fields that WriteReplacement adds join the message
      // header and its own empty line ends it.
      if (IsHeaderEnd(line)) break;
      // Folded lines share the fate of their field: after a dropped "Content-Type:
      // application/zip;" the line with the tab and the name goes too, while the folded lines of a
      // kept field are copied.
      if (dropping && IsContinuation(line)) continue;
      dropping = IsApplicationHeader(line);
      if (!dropping) copy_.Write(line);
    }
    WriteReplacement(foundBy);
    return replaced_;
  }

  int CleanPlain(MessageLines& lines, WalkState& state) {
    std::string_view line;
    while (lines.Next(line)) {
      if (!startsWithNoCase(line, "begin ")) {
        copy_.Write(line);
        continue;
      }
      if (!IsInlineUuencodeBegin(line)) continue;
      SkipUuencodedBlock(lines);
      const int n = ++state.partCount;
      std::string foundBy;
      if (ScanPart(n, foundBy) == 1) {
        Infected(foundBy);
        // Written without the part header, since the text stands in the middle of a plain body
        // where header lines would show as text.
        copy_.Write(ReplacementText(foundBy));
        copy_.Write("\r\n\r\n");
      }
    }
    return replaced_;
  }

  const PluginSettings& settings_;
  const std::string& filterName_;
  const std::string& messageFileName_;
  ScanOutcome& outcome_;
  std::string scratchDirectory_;
  bool mta_ = false;
  std::vector<std::string> agents_;
  CopyFile copy_;
  int replaced_ = 0;
};

}  // namespace

std::string CleanedCopyPath(const std::string& scratchDirectory, const std::string& messageFileName) {
  std::string folder = ScratchFolderPath(scratchDirectory, messageFileName);
  return folder.empty() ? "" : zv::path::join(folder, messageFileName);
}

std::vector<std::string> ListedAntivirusFilters() {
  std::vector<std::string> agents;
  const std::string order = RegistryText(zv::settings::content_filters::ProcessingOrder);
  size_t from = 0;
  // Traced for "A, B" (size 4): the first pass takes "A" and moves to 2, the second finds no
  // comma, takes " B", trims it and moves to 5, which ends the loop. An empty setting makes one
  // pass with an empty name, which is skipped.
  while (from <= order.size()) {
    size_t comma = order.find(',', from);
    if (comma == std::string::npos) comma = order.size();
    std::string name = order.substr(from, comma - from);
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (!name.empty() && !IsMtaFilter(name) && zv::settings::readNumber(filterKey::Status, name) == 1)
      agents.push_back(name);
    from = comma + 1;
  }
  return agents;
}

int CleanMessage(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                 const std::string& messageFileName, ScanOutcome& outcome) {
  // Set beforehand so the caller has a filter name even if no scan replaces it.
  outcome.agentName = filterName;
  Cleaner cleaner(settings, filterName, messageFileName, outcome);
  if (cleaner.WholeMessageInfected()) return 1;
  return cleaner.Run(QueuedMessagePath(settings.extraction, connector, messageFileName));
}

int UpdateMessageFile(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                      const std::string& messageFileName) {
  const std::string copyPath =
      CleanedCopyPath(RegistryText(filterKey::AntivirusScratchDirectory, filterName), messageFileName);
  const std::string queuedPath = QueuedMessagePath(settings.extraction, connector, messageFileName);
  char text[160];
  // No call has failed when the copy is simply not there, so the log line carries a fixed error
  // number instead of lastError. The queued file is left as it is.
  if (copyPath.empty() || queuedPath.empty() || !zv::path::exists(copyPath)) {
    snprintf(text, sizeof text, "->UpdateMessageFile::Could not rename temporary file to actual file. (Error: %ld)\n",
             2L);
    WriteDebugLog(text);
    return 1;
  }
  // One rename replaces the queued file, so a crash leaves the old or the new message.
  if (!zv::path::moveReplace(copyPath, queuedPath)) {
    snprintf(text, sizeof text, "->UpdateMessageFile::Could not rename temporary file to actual file. (Error: %ld)\n",
             static_cast<long>(zv::path::lastError()));
    WriteDebugLog(text);
  }
  return 1;
}

}  // namespace zv::antivirus
