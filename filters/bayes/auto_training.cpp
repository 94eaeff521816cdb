// Auto-training from command files and the address list patterns.
#include "filters/bayes/auto_training.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/ascii.h"
#include "filters/bayes/bayes_settings.h"
#include "filters/bayes/message_parser.h"

namespace zv::bayes {
namespace {

// Command-file lines are read in pieces of at most this many characters.
constexpr int kCommandLineRead = 24999;

// The characters that may border an address within a command-file line. The line end is among them
// because the lines are passed on with it.
bool isSeparator(char c) { return c == '\r' || c == '\n' || c == ',' || c == ';'; }

// An entry with n stars gives n + 1 pieces, and a star at either end gives an empty one: "*@b*"
// becomes "", "@b" and "". The pieces point into the entry and are valid only as long as its text
// is.
std::vector<std::string_view> splitStars(std::string_view entry) {
  std::vector<std::string_view> segments;
  size_t from = 0;
  for (;;) {
    size_t star = entry.find('*', from);
    if (star == std::string_view::npos) {
      segments.push_back(entry.substr(from));
      return segments;
    }
    segments.push_back(entry.substr(from, star - from));
    from = star + 1;
  }
}

struct FileClose {
  void operator()(FILE* file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

// Calls onLine for each line (its end included) until it returns false.
template <typename Fn>
bool readCommandLines(const std::string& path, Fn&& onLine) {
  // A request without a command file gives an empty path here. It reads like a file that cannot be
  // opened: onLine is not called, and the callers' flags keep their start values.
  if (path.empty()) return false;
  FilePtr file(fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::vector<char> line(kCommandLineRead + 1);
  while (fgets(line.data(), static_cast<int>(line.size()), file.get())) {
    if (!onLine(std::string_view(line.data()))) break;
  }
  return true;
}

}  // namespace

// Takes the text up to the first end marker behind the start marker. If either is missing the
// result is empty, which callers cannot tell from an empty piece.
std::string TextBetween(std::string_view text, std::string_view start, std::string_view end) {
  size_t open = text.find(start);
  if (open == std::string_view::npos) return {};
  open += start.size();
  size_t close = text.find(end, open);
  if (close == std::string_view::npos) return {};
  // A piece that does not fit the 1,024-character buffer reads as absent
  // rather than as a shorter, different path.
  if (close - open > 1023) return {};
  return std::string(text.substr(open, close - open));
}

int MatchAddressPattern(std::string_view value, std::string_view entry) {
  // An empty list, or a comma at the end of one, gives an empty entry. It must match nothing, as
  // an empty text would be found in every value.
  if (entry.empty()) return 0;
  if (entry.find("**") != std::string_view::npos) return ascii::findNoCase(value, entry) != std::string_view::npos;
  if (entry.find('*') == std::string_view::npos) {
    size_t at = ascii::findNoCase(value, entry);
    if (at == std::string_view::npos) return 0;
    size_t end = at + entry.size();
    bool startOk = at == 0 || isSeparator(value[at - 1]);
    bool endOk = end == value.size() || isSeparator(value[end]);
    return startOk && endOk;
  }
  std::vector<std::string_view> segments = splitStars(entry);
  if (!ascii::startsWithNoCase(value, segments.front())) return 0;
  size_t position = 0;
  for (size_t i = 1; i < segments.size(); ++i) {
    // A final "*" leaves an empty last piece: placed as soon as the others are.
    if (i + 1 == segments.size() && segments[i].empty()) return 1;
    // Each piece is looked for from where the previous one starts.
    size_t found = ascii::findNoCase(value, segments[i], position);
    if (found == std::string_view::npos) return 0;
    position = found;
  }
  size_t end = position + segments.back().size();
  return end == value.size() || isSeparator(value[end]);
}

// Entries are used exactly as they stand between the commas, so a space after a comma belongs to
// the entry.
bool MatchesAnyEntry(std::string_view value, std::string_view list) {
  size_t from = 0;
  for (;;) {
    size_t comma = list.find(',', from);
    std::string_view entry = list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (MatchAddressPattern(value, entry)) return true;
    if (comma == std::string_view::npos) return false;
    from = comma + 1;
  }
}

// Needs two facts that may stand on different lines in either order: a sender on the list and an
// authentication status of 1. Both are therefore remembered across lines, and reading stops once
// both hold.
int IsGoodSender(const std::string& commandFile, std::string_view goodList) {
  bool good = false;
  long status = 0;
  readCommandLines(commandFile, [&](std::string_view line) {
    size_t sender = line.find("Sender=");
    if (sender != std::string_view::npos && !good && MatchesAnyEntry(line.substr(sender + 7), goodList)) good = true;
    size_t auth = line.find("AuthenticationStatus=");
    // The view covers a zero-terminated buffer from its start, so strtol may read on from here and
    // stops at the first character that is no digit. A later status line replaces an earlier one.
    if (auth != std::string_view::npos) status = std::strtol(line.data() + auth + 21, nullptr, 10);
    return !(good && status == 1);
  });
  return good && status == 1;
}

// One listed recipient is enough, so reading ends at the first match.
int IsHoneypotRecipient(const std::string& commandFile, std::string_view spammerList) {
  bool found = false;
  readCommandLines(commandFile, [&](std::string_view line) {
    size_t at = line.find("Recipients=");
    if (at != std::string_view::npos && MatchesAnyEntry(line.substr(at + 11), spammerList)) found = true;
    return !found;
  });
  return found;
}

// Picks the class from the totals and the command file, prepares the message without the gate, and
// holds the gate for the dictionary change. It then passes the new total to the counter.
TrainedAs AutoTrain(TokenDictionary& dictionary, std::string_view request, const AutoTrainLists& lists,
                    ScoringGate* gate, const std::function<void(const char*, int32_t)>& counter) {
  std::string commandFile = TextBetween(request, "<CMDFILE>", "</CMDFILE>");
  std::string messageFile = TextBetween(request, "<FILENAME>", "</FILENAME>");
  TrainingClass trainingClass;
  int32_t hamTotal = dictionary.HamTotal();
  int32_t spamTotal = dictionary.SpamTotal();
  // Only a class that is not ahead may grow, which keeps the two in balance. With 5 ham and 3 spam
  // the sender is not even looked at, and only a honeypot recipient can lead to training. At equal
  // totals the good sender is tried first.
  if (spamTotal >= hamTotal && IsGoodSender(commandFile, lists.goodMail)) {
    dictionary.Print("Training: Adding White\n");
    trainingClass = kHam;
  } else if (hamTotal >= spamTotal && IsHoneypotRecipient(commandFile, lists.knownSpammers)) {
    dictionary.Print("Training: Adding Black\n");
    trainingClass = kSpam;
  } else {
    return TrainedAs::Nothing;
  }
  // The message is read and split before the gate is taken: scoring waits
  // only for the change itself.
  ParsedMessage message;
  message.path = messageFile;
  message.messageClass = trainingClass;
  bool read = ParseMessageFile(message, dictionary.Settings().processHtml) != 0;
  if (read) TokenizeForTraining(message);
  // Without a gate there is nobody to wait for, and the change goes ahead as if it had been
  // obtained.
  ScoringGate::Wait wait = gate ? gate->Acquire() : ScoringGate::Wait::Obtained;
  bool obtained = wait == ScoringGate::Wait::Obtained;
  if (read && obtained) dictionary.TrainMessage(message, trainingClass);
  if (gate && wait != ScoringGate::Wait::Failed) gate->Release();
  FreeMessageTokens(message);
  // The total is read again after training, so the counter shows the new value and not the one the
  // class was chosen by.
  if (trainingClass == kHam)
    counter(kCurrentHamCounter, dictionary.HamTotal());
  else
    counter(kCurrentSpamCounter, dictionary.SpamTotal());
  return trainingClass == kHam ? TrainedAs::Ham : TrainedAs::Spam;
}

}  // namespace zv::bayes
