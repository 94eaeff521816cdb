/*
 * Sends one mail described by a single command line text and reports the result as an exit status
 * and a text for standard error. The arguments are first joined into that text; run then cuts each
 * switch's value out of it and copies it to the message, splitting the /H: value into server and
 * port. Without a recipient it stops at the usage text before a message is made. An undelivered
 * mail and a MailError both end in status 1.
 */
#include "tools/send/send_command_line.h"

#include <cstdio>

#include "common/mail_message.h"

namespace zv::send {

std::string commandLineOf(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) line += ' ';
    line += arguments[i];
  }
  return line;
}

std::string switchValue(const std::string& commandLine, const std::string& switchText,
                        const std::string& terminator) {
  size_t at = commandLine.find(switchText);
  if (at == std::string::npos) return "";
  size_t start = at + switchText.size();
  size_t end = commandLine.find(terminator, start);
  return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

namespace {

// 1 to 5 digits; the port itself may still be out of range (the connect
// then fails).
bool portText(const std::string& text, int32_t& port) {
  // The length is tested before stol runs, so the number stays at 99999 or less and cannot
  // overflow.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  port = static_cast<int32_t>(std::stol(text));
  return true;
}

}  // namespace

void splitServer(const std::string& value, std::string& server, int32_t& port) {
  // The whole value is the answer until a port has been read: "host:port" stays the server with
  // port 0. For "[::1]:2525" the bracket closes at 4, which gives "::1" and 2525.
  server = value;
  port = 0;
  if (!value.empty() && value.front() == '[') {
    size_t close = value.find(']');
    if (close == std::string::npos) return;
    std::string rest = value.substr(close + 1);
    int32_t given = 0;
    if (rest.empty() || (rest.front() == ':' && portText(rest.substr(1), given))) {
      server = value.substr(1, close - 1);
      port = given;
    }
    return;
  }
  size_t colon = value.find(':');
  // More than one colon is an IPv6 address without a port.
  if (colon == std::string::npos || value.find(':', colon + 1) != std::string::npos) return;
  int32_t given = 0;
  if (portText(value.substr(colon + 1), given)) {
    server = value.substr(0, colon);
    port = given;
  }
}

const std::string& usageText() {
  static const std::string text =
      "Zelvane Command Line Send Utility. Version 1.0b\n\n"
      "Syntax: ZVSend /H:{Mail Host} /F:{From Address} /T:{To Address} /S:{Subject} /A:{Attachment Local FilePath} "
      "/N:{Attachment Display Name} /B:{Message Body}\n\n"
      "Example: ZVSend /F:reports@example.com /T:manager@example.com /S:Monthly figures "
      "/A:/srv/reports/figures.pdf /N:figures.pdf /B:The figures for the month are attached. /H:192.168.1.10\n\n"
      "Notes: At least one recipient must be supplied.\n";
  return text;
}

RunResult run(const std::string& commandLine) {
  RunResult result;
  auto value = [&](const char* switchText) { return switchValue(commandLine, switchText); };
  const std::string to = value("/T:");
  if (to.empty()) {
    result.exitStatus = 2;
    result.errorOutput = usageText();
    return result;
  }
  mail::Message message(mail::sendToolProfile());
  mail::MessageProperties& p = message.p;
  p.mailFrom = value("/F:");
  p.mailFromDisplayName = p.mailFrom;
  p.mailTo = to;
  p.mailToDisplayName = p.mailTo;
  p.subject = value("/S:");
  p.messageBody = value("/B:");
  p.attachmentFileName = value("/A:");
  p.attachmentName = value("/N:");
  splitServer(value("/H:"), p.server, p.serverPort);
  p.contentType = "multipart/mixed";
  try {
    mail::SendOutcome outcome = message.sendMessage();
    if (!outcome.delivered) {
      result.exitStatus = 1;
      result.errorOutput = outcome.text + "\n";
    }
  } catch (const mail::MailError& e) {
    char number[16];
    // The cast to unsigned shows a negative number as its eight hex digits; with 0x and the ending
    // NUL that is 11 of the 16 characters.
    snprintf(number, sizeof number, "0x%08X", static_cast<uint32_t>(e.number));
    result.exitStatus = 1;
    result.errorOutput = std::string("Error ") + number + " (" + e.source + "): " + e.description + "\n";
  }
  return result;
}

}  // namespace zv::send
