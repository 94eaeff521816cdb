#include "connectors/filterengine/filter_actions.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "common/ascii.h"
#include "common/clock.h"
#include "common/item_names.h"
#include "common/program_run.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "connectors/filterengine/message_scan.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/api/mailbox_delivery.h"

extern char** environ;

namespace zv::filters {
namespace {

using zv::queue::FieldText;
using zv::queue::SetFieldText;

constexpr size_t kActionLineLimit = 2047;

using zv::ascii::findNoCase;
using zv::ascii::startsWithNoCase;

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The lines of a text with their line ends.
std::vector<std::string> linesOf(std::string_view data, size_t limit = std::string::npos) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    size_t stop = end == std::string_view::npos ? data.size() : end + 1;
    lines.emplace_back(data.substr(start, std::min(stop - start, limit)));
    start = stop;
  }
  return lines;
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::pair<std::string, std::string> splitBar(std::string_view parameter, size_t width) {
  size_t bar = parameter.find('|');
  if (bar == std::string_view::npos) return {std::string(parameter.substr(0, width)), {}};
  std::string_view second = parameter.substr(bar + 1);
  second = second.substr(0, second.find('|'));
  return {std::string(parameter.substr(0, std::min(bar, width))), std::string(second.substr(0, width))};
}

std::string rfc822Now() {
  char* date = GetRFC822Date();
  std::string text = date ? date : "";
  free(date);
  return text;
}

std::string itemPath(const FilterRun& run, std::string_view connector, std::string_view item, const char* queue,
                     bool messageFile) {
  if (!zv::names::isValidComponent(connector) || !zv::names::isValidComponent(item) || run.ConnectorRoot.empty())
    return {};
  std::string folder = zv::path::join(zv::path::join(run.ConnectorRoot, connector), queue);
  if (messageFile) folder = zv::path::join(folder, "Messages");
  return zv::path::join(folder, item);
}

std::string inboundPath(const FilterRun& run, const MessageContext& message, bool messageFile) {
  return itemPath(run, FieldText(message.ConnectorName), FieldText(message.MessageID), "Inbound", messageFile);
}

std::string notifierAddress() {
  return zv::settings::readText(zv::settings::smtp::BadMailNotificationSenderAddress);
}

std::string newItemName() {
  char name[64] = {};
  NewMessageFileName(name);
  return name;
}

// The engine writes LF line ends; every one becomes CR LF in the file.
std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The filtered message's header lines, up to its first line beginning with CR or LF.
std::string headerLinesOf(const std::string& message) {
  std::string header;
  for (std::string line : linesOf(message)) {
    if (line[0] == '\r' || line[0] == '\n') break;
    // Read as text: its CR LF becomes LF before the notice is written.
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
    header += line;
  }
  return header;
}

void queueNotice(FilterRun& run, MessageContext& notice) {
  (void)run;
  SetFieldText(notice.Priority, "Normal");
  SetFieldText(notice.Status, "UnDelivered");
  notice.NextSendTime = static_cast<int32_t>(time(nullptr));
  notice.Retries = 0;
  SetFieldText(notice.CommandType, "NDR");
}

// Runs the system action keyword; true when it counts as taken.
bool systemAction(FilterRun& run, MessageContext& message, const FilterDefinition& filter, std::string_view keyword,
                  std::string_view parameter, std::string_view description, const std::string& detail,
                  bool& stop) {
  auto is = [&](const char* name) { return zv::path::equalNoCase(keyword, name); };
  if (is("DELETE")) return DeleteQueuedMessage(run, message) == 1;
  if (is("COPY_TO_BADMAIL")) return CopyToDirectory(run, message, run.BadMailDirectory) == 1;
  if (is("COPY_TO_QUARANTINE")) return CopyToDirectory(run, message, run.QuarantineDirectory) == 1;
  if (is("ADD_SUBJECT_PREFIX")) {
    AddSubjectPrefix(run, message, ExpandTemplateFields(detail, std::string(parameter), 1024));
    return true;
  }
  if (is("NOTIFY_SENDER"))
    return SendNotice(run, message, NoticeKind::Sender, parameter, detail, filter.FilterName, description) == 1;
  if (is("NOTIFY_ADDRESS"))
    return SendNotice(run, message, NoticeKind::Address, parameter, detail, filter.FilterName, description) == 1;
  if (is("NOTIFY_RECIPIENTS"))
    return SendNotice(run, message, NoticeKind::Recipients, parameter, detail, filter.FilterName, description) == 1;
  if (is("FORWARD_TO_ADDRESS")) return ForwardMessage(run, message, parameter) == 1;
  if (is("EXECUTE_APPLICATION")) {
    auto [application, arguments] = splitBar(parameter, 511);
    return RunEventCommand(run, message, application, arguments) == 1;
  }
  if (is("ADD_HEADER")) {
    auto [name, value] = splitBar(parameter, 1023);
    return SetQueuedMessageHeader(run, message, name, ExpandTemplateFields(detail, value, 1024), true) == 1;
  }
  if (is("APPEND_RECIPIENTS")) {
    if (zv::queue::AddRecipient(message, filter.FilterName, INT32_MAX) != 1) return false;
    std::string path = inboundPath(run, message, false);
    return !path.empty() && zv::queue::RewriteRecipients(path, FieldText(message.Recipients)) == 1;
  }
  if (is("APPEND_ANNOTATIONS")) {
    int mode = atoi(std::string(parameter.substr(0, 16)).c_str());
    return AppendAnnotations(run, message, mode, filter.CriteriaID) == 1;
  }
  if (is("STOP_PROCESSING")) {
    stop = true;
    return true;
  }
  return false;
}

}  // namespace

int ReadDirectorySettings(FilterRun& run) {
  namespace root = zv::settings::root;
  run.ConnectorRoot = zv::settings::readText(zv::settings::connectors::ConnectorRootDirectory);
  run.ConfigurationDirectory = zv::settings::readText(root::ConfigurationDirectory);
  run.BadMailDirectory = zv::settings::readText(root::BadMailDirectory);
  run.QuarantineDirectory = zv::settings::readText(root::QuarantineDirectory);
  return 1;
}

int DeleteQueuedMessage(const FilterRun& run, const MessageContext& message) {
  std::string command = inboundPath(run, message, false);
  std::string file = inboundPath(run, message, true);
  if (command.empty() || !zv::path::removeFile(command)) return 0;
  return zv::path::removeFile(file) ? 1 : 0;
}

int CopyToDirectory(const FilterRun& run, const MessageContext& message, std::string_view directory) {
  std::string_view item = FieldText(message.MessageID);
  std::string command = inboundPath(run, message, false);
  if (directory.empty() || command.empty()) return 0;
  if (!zv::path::copyFile(command, zv::path::join(directory, item))) return 0;
  return zv::path::copyFile(inboundPath(run, message, true),
                            zv::path::join(zv::path::join(directory, "Messages"), item))
             ? 1
             : 0;
}

int AddSubjectPrefix(const FilterRun& run, const MessageContext& message, std::string_view prefix) {
  std::string path = inboundPath(run, message, true);
  std::string data;
  if (prefix.empty() || hasLineBreak(prefix) || path.empty() || !zv::path::readFile(path, data) || data.empty())
    return 1;
  size_t subject = findNoCase(data, "Subject:");
  size_t blank = data.find("\r\n\r\n");
  if (subject == std::string::npos || blank == std::string::npos || subject > blank) return 1;
  size_t start = subject + 8;
  while (start < data.size() && (data[start] == ' ' || data[start] == '\t')) ++start;
  size_t end = data.find('\r', start);
  if (end == std::string::npos) return 1;
  if (findNoCase(std::string_view(data).substr(start, end - start), prefix) != std::string_view::npos) return 1;
  data.insert(start, prefix);
  zv::path::writeFileAtomic(path, data);
  return 1;
}

int SetQueuedMessageHeader(const FilterRun& run, const MessageContext& message, std::string_view name,
                           std::string_view value, bool inbound, bool first) {
  // A name or value holding a line break or a name holding a colon would add header lines of its own.
  if (name.empty() || hasLineBreak(name) || name.find(':') != std::string_view::npos || hasLineBreak(value)) return 0;
  std::string path = itemPath(run, FieldText(message.ConnectorName), FieldText(message.MessageID),
                              inbound ? "Inbound" : "Outgoing", true);
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return 0;
  const std::string prefix = std::string(name) + ": ";
  const std::string header = std::string(name) + ": " + std::string(value) + "\r\n";
  std::string out = first ? header : std::string();
  bool replaced = first;
  bool ended = false;
  bool dropping = false;  // a line of the name given, folded on, left out
  size_t position = 0;
  for (const std::string& line : linesOf(data, 4095)) {
    position += line.size();
    if (line[0] == '\r' || line[0] == '\n') {
      out += replaced ? line : header + "\r\n";
      ended = true;
      break;
    }
    if (first) {
      dropping = startsWithNoCase(line, prefix) || (dropping && (line[0] == ' ' || line[0] == '\t'));
      if (!dropping) out += line;
    } else if (startsWithNoCase(line, prefix)) {
      out += header;
      replaced = true;
    } else {
      out += line;
    }
  }
  if (ended || first)
    out.append(data, position, std::string::npos);
  else
    out += header + "\r\n";
  return zv::path::writeFileAtomic(path, out) ? 1 : 0;
}

int SendNotice(FilterRun& run, const MessageContext& message, NoticeKind kind, std::string_view parameter,
               std::string_view detail, std::string_view filterName, std::string_view description) {
  std::string templateName(parameter);
  std::string address;
  if (kind == NoticeKind::Address) {
    if (parameter.substr(0, 11) != "<REFERENCE>") return 0;
    std::string text;
    templateName = GetReportElement(parameter, "FILE", text) ? text : "";
    if (!GetReportElement(parameter, "ADDRESS", address) || address.empty()) {
      printf("No recipient address defined for notification\n");
      return 0;
    }
    if (hasLineBreak(address) || address.find(';') != std::string::npos) return 0;
  }
  const std::string notifier = notifierAddress();
  auto notice = std::make_unique<MessageContext>(message);
  SetFieldText(notice->Sender, "[SMTP:" + notifier + "]");
  const std::string item = newItemName();
  SetFieldText(notice->MessageID, item);
  std::string to;
  if (kind == NoticeKind::Sender) {
    SetFieldText(notice->Recipients, FieldText(message.Sender));
    to = StripConnectorAddress(FieldText(message.Sender));
    printf("Sending Notification to Sender: (%s)\n", std::string(FieldText(message.Sender)).c_str());
  } else if (kind == NoticeKind::Address) {
    SetFieldText(notice->Recipients, "[SMTP:" + address + "]");
    to = address;
    printf("Sending Notification to address: (%s)\n", address.c_str());
  }
  std::string filtered;
  const std::string noticePath = inboundPath(run, *notice, true);
  if (noticePath.empty() || !zv::path::readFile(inboundPath(run, message, true), filtered)) return 0;
  const std::string headers = headerLinesOf(filtered);
  const std::string messageId = "<" + item + "@" + run.Host.LocalDomainName + ">";
  const std::string now = rfc822Now();
  auto fields = [&](std::string text) {
    replaceEvery(text, "[ZV_FILTERNAME]", filterName);
    replaceEvery(text, "[ZV_ACTIONDESC]", description);
    replaceEvery(text, "[ZV_BADMAILSENDER]", notifier);
    replaceEvery(text, "[ZV_MID]", messageId);
    replaceEvery(text, "[ZV_TIME]", now);
    return ExpandTemplateFields(detail, std::move(text), 1024);
  };
  std::string body;
  std::string templateText;
  bool haveTemplate = false;
  if (!templateName.empty() && zv::names::isValidComponent(templateName) && !run.ConfigurationDirectory.empty()) {
    std::string path = zv::path::resolve(zv::path::join(
        zv::path::join(zv::path::join(run.ConfigurationDirectory, "FILTERS"), "Templates"), templateName + ".TXT"));
    printf("%s\n", path.c_str());
    haveTemplate = zv::path::readFile(path, templateText);
  }
  if (haveTemplate) {
    bool marked = false;
    for (std::string line : linesOf(templateText, kActionLineLimit)) {
      if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') line.erase(line.size() - 2, 1);
      if (line.find("[ZV_HEADERS]") != std::string::npos) {
        body += headers;
        continue;
      }
      if (line.find("[ZV_") != std::string::npos) line = fields(line);
      if ((line[0] == '\r' || line[0] == '\n') && !marked) {
        body += "X-ZVFilter: 1\n";
        marked = true;
      }
      if (startsWithNoCase(line, "X-ZVFilter: ")) marked = true;
      body += line;
    }
    if (!marked) body += "X-ZVFilter: 1\n";
  } else {
    std::string reason = kind == NoticeKind::Sender ? fields(std::string(description)) : std::string(description);
    body += "Message-ID: " + messageId + "\n";
    body += "From: \"Message Filter Agent\" <" + notifier + ">\n";
    body += kind == NoticeKind::Recipients ? std::string("To: Undisclosed-Recipients\n") : "To: <" + to + ">\n";
    body += "Subject: Message Filter Notification: " + std::string(filterName) + "\n";
    body += "Date: " + now + "\n";
    body += "X-ZVFilter: 1\nPrecedence: bulk\n\n\n";
    body += "Zelvane: Zelvane Message Scan intercepted the delivery of this message. \r\n";
    body += "Reason: (" + reason + ")\n\n";
    body += "Message headers follow:\n\n" + headers;
  }
  if (!zv::path::writeFileAtomic(noticePath, crlf(body))) return 0;
  queueNotice(run, *notice);
  if (zv::queue::WriteInboundCommandFile(run.ConnectorRoot, *notice) != 1) {
    zv::path::removeFile(noticePath);
    return 0;
  }
  return 1;
}

int ForwardMessage(FilterRun& run, const MessageContext& message, std::string_view address) {
  if (address.empty() || hasLineBreak(address) || address.find(';') != std::string_view::npos) return 0;
  auto copy = std::make_unique<MessageContext>(message);
  SetFieldText(copy->Sender, "[SMTP:" + notifierAddress() + "]");
  SetFieldText(copy->Account, "");
  SetFieldText(copy->Server, "");
  SetFieldText(copy->ClientIP, "");
  SetFieldText(copy->MessageID, newItemName());
  std::string recipients =
      address.find('[') != std::string_view::npos ? std::string(address) : "[SMTP:" + std::string(address) + "]";
  SetFieldText(copy->Recipients, recipients);
  copy->RecipientCount = 1;
  std::string target = inboundPath(run, *copy, true);
  if (target.empty() || !zv::path::copyFile(inboundPath(run, message, true), target, true)) return 0;
  SetQueuedMessageHeader(run, *copy, "X-ZVFilter", "1", true);
  queueNotice(run, *copy);
  if (zv::queue::WriteInboundCommandFile(run.ConnectorRoot, *copy) != 1) {
    zv::path::removeFile(target);
    return 0;
  }
  return 1;
}

int RunEventCommand(const FilterRun& run, const MessageContext& message, std::string_view application,
                    std::string_view arguments) {
  printf("Filter Event Raw Command:%s %s\n", std::string(application).c_str(), std::string(arguments).c_str());
  if (application.empty()) return 0;
  // The template is split before the mail data goes in, so an item or
  // connector name can never become more than one argument.
  std::vector<std::string> argv{std::string(application)};
  std::string current;
  bool quoted = false, inWord = false;
  for (char c : arguments) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) argv.push_back(current);
      current.clear();
      inWord = false;
    } else {
      current += c;
      inWord = true;
    }
  }
  if (inWord) argv.push_back(current);
  const std::string now = rfc822Now();
  std::string shown;
  for (size_t i = 1; i < argv.size(); ++i) {
    replaceEvery(argv[i], "[ID]", FieldText(message.MessageID));
    replaceEvery(argv[i], "[CONNECTOR]", FieldText(message.ConnectorName));
    replaceEvery(argv[i], "[TIME]", now);
    shown += " " + argv[i];
  }
  printf("Filter Event Command:%s%s\n", argv[0].c_str(), shown.c_str());
  using zv::programs::ProcessOutcome;
  const ProcessOutcome outcome =
      zv::programs::RunSettingProgram("EXECUTE_APPLICATION", argv, false, run.Host.ProgramTimeoutMs, 0);
  if (outcome.kind == ProcessOutcome::Kind::StartFailed) {
    printf("Pickup Event CreateProcess failed Error:%u (%s)\n", outcome.startError, argv[0].c_str());
    return 0;
  }
  return 1;
}

int AppendAnnotations(const FilterRun& run, const MessageContext& message, int mode, std::string_view criteriaId) {
  std::string path = itemPath(run, "LS", FieldText(message.MessageID), "Outgoing", true);
  std::string data;
  if (path.empty() || !zv::path::readFile(path, data)) return 0;
  bool wantHeader = mode == 2, wantFooter = mode == 1 || mode == 2;
  std::string annotation;
  bool haveAnnotation = false;
  if (zv::names::isValidComponent(criteriaId) && !run.ConfigurationDirectory.empty()) {
    std::string file = zv::path::resolve(zv::path::join(
        zv::path::join(zv::path::join(zv::path::join(run.ConfigurationDirectory, "POSTOFFICES"), "System"),
                       "Annotations"),
        std::string(criteriaId) + ".TXT"));
    haveAnnotation = zv::path::readFile(file, annotation);
  }
  auto annotate = [&](std::string& out, bool wanted) {
    if (wanted && haveAnnotation) out += "\r\n" + annotation + "\r\n";
  };
  std::vector<std::string> lines = linesOf(data);
  std::string out;
  size_t i = 0;
  bool marked = false, multipart = false;
  std::string boundary;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line[0] == '\r' || line[0] == '\n') break;
    if (startsWithNoCase(line, "X-ZVFilter: ")) {
      out += "X-ZVFilter: 1\r\n";
      marked = true;
      wantHeader = wantFooter = false;  // annotated before
      continue;
    }
    out += line;
    if (startsWithNoCase(line, "Content-Type: multipart")) {
      multipart = true;
      std::string both = line;
      if (i + 1 < lines.size()) {
        out += lines[++i];
        both += lines[i];
      }
      size_t open = both.find('"');
      size_t close = open == std::string::npos ? open : both.find('"', open + 1);
      if (close != std::string::npos) boundary = both.substr(open + 1, close - open - 1);
    }
  }
  if (!wantHeader && !wantFooter) return 1;
  if (!marked) out += "X-ZVFilter: 1\r\n";
  if (i < lines.size()) out += lines[i++];
  if (!multipart || boundary.empty()) {
    annotate(out, wantHeader);
    for (; i < lines.size(); ++i) out += lines[i];
    annotate(out, wantFooter);
  } else {
    const std::string separator = "--" + boundary;
    const std::string closing = separator + "--";
    for (; i < lines.size(); ++i) {
      out += lines[i];
      if (lines[i].compare(0, separator.size(), separator) == 0) {
        ++i;
        break;
      }
    }
    while (i < lines.size()) {
      std::string contentType;
      for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        out += line;
        if (startsWithNoCase(line, "Content-Type: ")) {
          contentType = line.substr(14);
          while (!contentType.empty() && (contentType.back() == '\n' || contentType.back() == '\r'))
            contentType.pop_back();
        }
        if (line[0] == '\r' || line[0] == '\n') {
          ++i;
          break;
        }
      }
      const bool text = zv::path::equalNoCase(contentType, "text/plain;") || zv::path::equalNoCase(contentType, "text/html;");
      if (text) annotate(out, wantHeader);
      bool end = true;
      for (; i < lines.size(); ++i) {
        if (lines[i].compare(0, separator.size(), separator) == 0) {
          end = lines[i].compare(0, closing.size(), closing) == 0;
          ++i;
          break;
        }
        out += lines[i];
      }
      if (text) annotate(out, wantFooter);
      out += (end ? closing : separator) + "\r\n";
      if (end) break;
    }
    for (; i < lines.size(); ++i) out += lines[i];
  }
  std::string work = zv::path::join(zv::path::parent(path), newItemName());
  if (!zv::path::writeFileAtomic(work, out)) return 0;
  return zv::path::moveReplace(work, path) ? 1 : 0;
}

int CopyToMailboxFolder(const FilterRun& run, const MessageContext& message, std::string_view folder) {
  std::string_view postoffice = FieldText(message.Account);
  std::string_view mailbox = FieldText(message.User);
  std::string_view item = FieldText(message.MessageID);
  if (run.Host.MailRootDirectory.empty() || !zv::names::isValidComponent(postoffice) ||
      !zv::names::isValidComponent(mailbox) || !zv::names::isValidRelativePath(folder) ||
      !zv::names::isValidComponent(item))
    return 0;
  // The store knows where a mailbox's folders are (a custom postoffice root too).
  std::string directory = zv::store::MailLayout(run.Host.MailRootDirectory).mailboxFolder(postoffice, mailbox, folder);
  if (directory.empty()) return 0;
  printf("Creating Folder: %s\n", directory.c_str());
  zv::path::createDirectories(directory);
  printf("Creating FileName: %s\n", zv::store::FiledMessagePath(directory, std::string(item)).c_str());
  std::string source = itemPath(run, FieldText(message.ConnectorName), item, "Outgoing", true);
  printf("SourceFileName: %s\n", source.c_str());
  // Filed as a delivery files it: whole or not at all.
  if (source.empty() || zv::store::FileMessageCopy(source, directory, std::string(item)) != 1) return 0;
  if (run.Host.MarkFolderDirty) run.Host.MarkFolderDirty(postoffice, mailbox, folder, "ADD", item);
  return 1;
}

int ApplyMessageAction(FilterRun& run, MessageContext& message, std::string_view keyword, std::string_view parameter,
                       std::string& taken, int& runResult) {
  auto is = [&](const char* name) { return zv::path::equalNoCase(keyword, name); };
  const char* name = nullptr;
  if (is("DELETE")) {
    name = "DELETE";
    runResult = 2;
  } else if (is("JUNK") || is("QUARANTINE") || is("COPY") || is("MOVE")) {
    name = is("JUNK") ? "JUNK" : is("QUARANTINE") ? "QUARANTINE" : is("COPY") ? "COPY" : "MOVE";
    std::string folder = is("JUNK") ? "Junk E-mail" : is("QUARANTINE") ? "Quarantine" : std::string(parameter);
    bool copied = CopyToMailboxFolder(run, message, folder) == 1;
    if (copied && !is("COPY")) runResult = 2;
  }
  if (name) taken += taken.empty() ? name : std::string(",") + name;
  return 1;
}

int ExecuteFilterActions(FilterRun& run, MessageContext& message, std::string& out) {
  int runResult = 0;
  const bool system = run.Set.Postoffice.empty();
  const bool mailboxRules = !run.Set.Postoffice.empty() && !run.Set.Mailbox.empty();
  int count = std::min<int>(run.Set.FilterCount, static_cast<int>(run.Set.Filters.size()));
  count = std::min<int>(count, static_cast<int>(run.Results.Results.size()));
  bool stop = false;
  for (int n = 1; n <= count && !stop; ++n) {
    const FilterDefinition& filter = *run.Set.Filters[n - 1];
    const CriterionResults& results = *run.Results.Results[n - 1];
    std::string criterion, data;
    bool matched = false;
    if (filter.UsesScript) {
      std::string resultData;
      if (RunFilterScript(run, message, n, resultData) == 1) {
        matched = true;
        criterion = resultData.substr(0, 255);
        data = resultData;
      }
    } else {
      for (int id = 0; id < kCriterionCount; ++id) {
        const CriterionSlot& slot = filter.Slots[id];
        if (slot.Status != 1 || results.MetCount[id] < slot.Frequency) continue;
        matched = true;
        runResult = std::max(runResult, 1);
        criterion = kCriterionKeywords[id];
        data = "CRITERIA=" + criterion + ", DATA=" + results.Report[id].substr(0, 511);
      }
    }
    if (!matched) continue;
    std::string taken;
    printf("All for rule (%s) satisfied. Executing associated action (%s).\n", filter.FilterEntryID.c_str(),
           filter.CriteriaID.c_str());
    std::string actionsData;
    std::string path = FilterFilePath(run.ConfigurationDirectory, run.Set, FilterFile::Actions, filter.CriteriaID);
    if (!path.empty()) zv::path::readFile(path, actionsData);
    if (mailboxRules) {
      SetFieldText(message.Account, run.Set.Postoffice);
      for (std::string line : linesOf(actionsData, kActionLineLimit)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string_view> columns = columnsOf(line);
        if (column(columns, 1) != "1") {
          printf("Bypassing Action. Status Disabled\n");
          continue;
        }
        if (runResult != 2) runResult = 1;
        ApplyMessageAction(run, message, column(columns, 4), column(columns, 3), taken, runResult);
      }
    } else if (!system) {
      printf("Nothing to see here!\n");
    } else {
      std::string detail = BuildActionDetail(FieldText(message.MessageID), FieldText(message.ConnectorName),
                                             FieldText(message.Account), FieldText(message.Sender),
                                             FieldText(message.ClientIP), criterion);
      AppendCriterionReports(detail, results, 1024);
      for (std::string line : linesOf(actionsData, kActionLineLimit)) {
        if (stop) break;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string_view> columns = columnsOf(line);
        if (column(columns, 1) != "1") {
          printf("Bypassing Action. Status Disabled\n");
          continue;
        }
        runResult = 1;
        std::string keyword = zv::path::upperCase(column(columns, 4));
        if (systemAction(run, message, filter, keyword, column(columns, 3), column(columns, 5), detail, stop))
          taken += taken.empty() ? keyword : "," + keyword;
      }
    }
    if (!taken.empty()) {
      out = "Executed\t" + std::string(FieldText(message.MessageID)) + "\t" +
            std::string(FieldText(message.ConnectorName)) + "\t" + filter.FilterName + "\t" + taken + "\t" +
            run.Set.Postoffice + "\t" + std::string(FieldText(message.Sender)) + "\t" +
            std::string(FieldText(message.ClientIP)) + "\t" + data + "\t" + std::string(FieldText(message.Subject)) +
            "\n";
      if (run.Host.DebugLog) run.Host.DebugLog(out);
    }
    if (stop) printf("stop processing filters\n");
  }
  return runResult;
}

}  // namespace zv::filters
