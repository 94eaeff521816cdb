// Extraction and scanning of a queued message's attachments.
#include "filters/antivirus/attachment_extraction.h"

#include <cstdio>
#include <functional>

#include "common/settings/tables/connectors.h"
#include "common/settings/tables/content_filter.h"
#include "common/settings/tables/mtafilter.h"
#include "filters/antivirus/message_walk.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/scratch_folder.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

// Writes a queued message's attachments into numbered part files and, on the scan path, runs the
// scanner on each as soon as it is written. Both entry points make the message's scratch folder,
// open the message and read its header; the type found there picks the route. Multipart and
// application messages go through walkParts, while only extraction goes on to look for uuencoded
// blocks in a plain message. One WalkState travels through the whole walk with the part count, the
// markers and the last content type and encoding, so header, part header and body must be read in
// that order.
std::string scratchDirectoryOf(const std::string& filterName) {
  return zv::settings::readText(zv::settings::content_filter::AntivirusScratchDirectory, filterName);
}

// The filter's scratch directory once the message's folder is made in it;
// "" when it cannot be (no part file is then written).
std::string usableScratchDirectory(const std::string& filterName, const std::string& messageFileName) {
  std::string scratchDirectory = scratchDirectoryOf(filterName);
  return CreateScratchFolder(ScratchFolderPath(scratchDirectory, messageFileName)) ? scratchDirectory : "";
}

// Called after each part file written with its part number.
using PartDone = std::function<void(int partNumber)>;

// The walk over multipart and application messages that extraction and
// scanning share. A part the message ends before (no line left for it) gets
// a part file only with writeEmptyParts: the scan has nothing to look at.
int walkParts(MessageLines& lines, WalkState& state, const std::string& scratchDirectory,
              const std::string& messageFileName, bool writeEmptyParts, const PartDone& done) {
  auto writeAttachment = [&](const PartMarkers& markers) {
    int n = ++state.partCount;
    printf("Attachment (%d) Found - Processing\r\n", n);
    // With no line left, extraction still creates an empty file and the scan creates none, but the
    // number is used up in both. For example, a message closing with "--b--" and LF is not at its
    // end until one more read, so the loop runs once more and counts a further part.
    bool written = (writeEmptyParts || !lines.AtEnd()) &&
                   WritePart(lines, markers, WriterFor(state.encoding), state.endReached,
                             PartFilePath(scratchDirectory, messageFileName, n));
    printf("Attachment Processing Completed\r\n");
    fflush(stdout);
    // WritePart has closed the file by now, so the callback finds its buffer already flushed.
    if (written) done(n);
  };
  if (state.type == MessageType::Multipart) {
    SkipToFirstPart(lines, state);
    while (!lines.AtEnd()) {
      ReadPartHeader(lines, state);
      if (IsTextPart(state)) {
        ++state.partCount;
        SkipTextPart(lines, state);
      } else {
        writeAttachment(state.markers);
      }
    }
  } else if (state.type == MessageType::Application) {
    // Empty markers match no line, so the body is taken to the end of the message as part 1.
    writeAttachment(PartMarkers{});
  }
  return state.partCount;
}

}  // namespace

ExtractionSettings ReadExtractionSettings() {
  ExtractionSettings settings;
  settings.connectorRoot = zv::settings::readText(zv::settings::connectors::ConnectorRootDirectory);
  settings.scanMode = zv::settings::readNumber(zv::settings::mtafilter::AntivirusScanMode);
  return settings;
}

std::string QueuedMessagePath(const ExtractionSettings& settings, const std::string& connector,
                              const std::string& messageFileName) {
  // Both names become path components, so they are checked before any join; the empty result makes
  // both callers return 0 before they open a message.
  if (!zv::names::isValidComponent(connector) || !zv::names::isValidComponent(messageFileName)) return "";
  std::string path = zv::path::join(zv::path::toNative(settings.connectorRoot), connector);
  path = zv::path::join(zv::path::join(zv::path::join(path, "Inbound"), "Messages"), messageFileName);
  return zv::path::resolve(path);
}

int ExtractAttachments(const ExtractionSettings& settings, const std::string& filterName,
                       const std::string& connector, const std::string& messageFileName) {
  const std::string scratchDirectory = usableScratchDirectory(filterName, messageFileName);
  const std::string messagePath = QueuedMessagePath(settings, connector, messageFileName);
  MessageLines lines;
  if (messagePath.empty() || !lines.Open(messagePath)) return 0;
  if (settings.scanMode == 2) {
    // Part 0 is the raw message. The walk counts up before it writes, so its own files start at 1
    // and do not replace this copy.
    std::string copy = PartFilePath(scratchDirectory, messageFileName, 0);
    if (!copy.empty()) zv::path::copyFile(messagePath, copy);
  }
  WalkState state;
  ReadMessageHeader(lines, state, messageFileName);
  if (state.type != MessageType::Plain) return walkParts(lines, state, scratchDirectory, messageFileName, true, [](int) {});

  std::string_view line;
  while (lines.Next(line)) {
    if (!IsInlineUuencodeBegin(line)) continue;
    int n = ++state.partCount;
    printf("Inline Attachment (%d) Found - Processing\r\n", n);
    fflush(stdout);
    // Once the file is created this reads through the block's closing line, so the loop does not
    // test encoded lines as begin lines.
    DecodeInlineUuencode(lines, PartFilePath(scratchDirectory, messageFileName, n));
  }
  return state.partCount;
}

int ScanAttachments(const ExtractionSettings& settings, const std::string& filterName, const std::string& connector,
                    const std::string& messageFileName, long& exitCode, std::string& virusName) {
  std::string scratchDirectory = usableScratchDirectory(filterName, messageFileName);
  const std::string messagePath = QueuedMessagePath(settings, connector, messageFileName);
  MessageLines lines;
  if (messagePath.empty() || !lines.Open(messagePath)) return 0;
  WalkState state;
  ReadMessageHeader(lines, state, messageFileName);
  int infected = 0;
  // For a plain message walkParts does nothing, so the result is 0 and exitCode and virusName stay
  // as the caller set them.
  walkParts(lines, state, scratchDirectory, messageFileName, false, [&](int n) {
    infected += RunScanner(scratchDirectory, filterName, messageFileName, n, exitCode, virusName);
  });
  return infected;
}

}  // namespace zv::antivirus
