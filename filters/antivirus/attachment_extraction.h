// The attachments of a queued message written, decoded, into part files of
// the message's scratch folder, and scanned there. Parts are numbered as the
// cleaning walk numbers them (text parts count but get no file), so part n
// of a message is always part file n.
#pragma once

#include <cstdint>
#include <string>

namespace zv::antivirus {

// What the plug-in reads once at attach.
struct ExtractionSettings {
  std::string connectorRoot;  // `Connector Root Directory`
  uint32_t scanMode = 0;      // `Antivirus Scan Mode` of the MTAFILTER key; 2 also copies the message as part 0
};
ExtractionSettings ReadExtractionSettings();

// "<connector root>/<connector>/Inbound/Messages/<message file name>"; ""
// when the connector or the file name is not a plain name.
std::string QueuedMessagePath(const ExtractionSettings& settings, const std::string& connector,
                              const std::string& messageFileName);

// Creates the scratch folder and writes the part files of a multipart
// message, of a message whose body is one application part, or of the
// uuencoded files in a plain message. Returns the parts counted, text parts
// included; 0 when the message cannot be opened.
int ExtractAttachments(const ExtractionSettings& settings, const std::string& filterName,
                       const std::string& connector, const std::string& messageFileName);

// The same walk for multipart and application messages, scanning each
// written part at once under the filter's settings. Returns the parts found
// infected; exitCode and virusName as the scanner run fills them.
int ScanAttachments(const ExtractionSettings& settings, const std::string& filterName, const std::string& connector,
                    const std::string& messageFileName, long& exitCode, std::string& virusName);

}  // namespace zv::antivirus
