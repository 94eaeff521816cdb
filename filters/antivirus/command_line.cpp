// Splitting and filling the scanner's command line.
#include "filters/antivirus/command_line.h"

namespace zv::antivirus {

namespace {

// Turns a parameter template into an argument list, and a list back into readable text. Splitting
// comes before filling, so blanks or quotes in the agent or the path cannot make new words. The
// search in replaceAll resumes after the inserted text, so a replacement that contains its own
// placeholder does not loop.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view parameters) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;  // "" is an empty word of its own
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no specified content, so it is cleared before the next word.
      word.clear();
      inWord = false;
    } else {
      word.push_back(c);
      inWord = true;
    }
  }
  // An unclosed quote runs to the end, and its text is still kept as the last word.
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> BuildScannerCommand(std::string_view parameters, std::string_view agent,
                                             std::string_view filePath) {
  std::vector<std::string> words = SplitCommandWords(parameters);
  for (std::string& word : words) {
    replaceAll(word, "[AGENT]", agent);
    replaceAll(word, "[FILENAME]", filePath);
  }
  return words;
}

std::string CommandLineText(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text.push_back(' ');
    // Without quotes an empty word would vanish from the text.
    bool quote = word.empty() || word.find(' ') != std::string::npos;
    if (quote) text.push_back('"');
    text.append(word);
    if (quote) text.push_back('"');
  }
  return text;
}

}  // namespace zv::antivirus
