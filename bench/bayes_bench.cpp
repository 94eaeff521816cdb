// Bayesian dictionary benchmark: generates a corpus of ham and spam messages
// of mixed shapes (plain text, multipart/alternative with quoted-printable
// HTML, messages with attachments) and a dictionary of 200,000 tokens in a
// temporary folder, then times loading the text and the XML dictionary,
// scoring on one thread and on several, training, the plug-in's Execute
// (score and header) with auto-training off and on, and creating a
// dictionary from the spam and ham folders as "zvspamcmd -c" does.
//
//   bayes_bench [--messages N] [--tokens N] [--threads N] [--seed N] [--execute N]
//
// Defaults: 10000 ham and 10000 spam messages, 200000 tokens, 8 threads;
// the plug-in's Execute runs over the first 2000 of them (--execute), ham
// and spam in turn, since every call rewrites its message file.
// Figures are wall-clock times on this machine.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/registry_access.h"
#include "filters/bayes/bayes_plugin.h"
#include "filters/bayes/bayes_settings.h"
#include "filters/bayes/message_parser.h"
#include "filters/bayes/scoring.h"
#include "filters/bayes/spam_command.h"
#include "filters/bayes/token_dictionary.h"
#include "store/api/message_headers.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zv::bayes::TokenDictionary;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Options {
  int messages = 10000;  // of each class
  int tokens = 200000;
  int threads = 8;
  unsigned seed = 1;
  int execute = 2000;
};

class Corpus {
 public:
  Corpus(const Options& options, const std::string& folder) : options_(options), folder_(folder), random_(options.seed) {
    // The vocabulary: the dictionary's tokens; the lower third leans ham,
    // the upper third spam, the middle is shared.
    for (int i = 0; i < options.tokens; ++i) words_.push_back(makeWord(i));
  }

  const std::vector<std::string>& Words() const { return words_; }

  std::string Word(bool spam) {
    int third = static_cast<int>(words_.size() / 3);
    // Common words come up far more often than rare ones.
    int pick = static_cast<int>(std::pow(uniform(), 3.0) * third);
    int bucket = static_cast<int>(random_() % 10);
    if (bucket < 5) return words_[(spam ? 2 * third : 0) + pick];
    return words_[third + pick];
  }

  std::string Paragraph(bool spam, int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
      text += Word(spam);
      text += (i % 12 == 11) ? "\r\n" : " ";
    }
    return text + "\r\n";
  }

  // Writes every message; returns the paths, ham first.
  std::vector<std::string> Write(std::vector<bool>& isSpam) {
    std::vector<std::string> paths;
    for (int cls = 0; cls < 2; ++cls) {
      for (int i = 0; i < options_.messages; ++i) {
        bool spam = cls == 1;
        // One folder per class, as the training tool takes them.
        std::string path = folder_ + (spam ? "/spam/spam-" : "/ham/ham-") + std::to_string(i) + ".mai";
        testsupport::WriteBytes(path, message(spam, i));
        paths.push_back(path);
        isSpam.push_back(spam);
      }
    }
    return paths;
  }

  double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
  std::mt19937& Random() { return random_; }

 private:
  static std::string makeWord(int index) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string word;
    unsigned value = static_cast<unsigned>(index);
    do {
      word += letters[value % 52];
      value /= 52;
    } while (value);
    while (word.size() < 4) word += 'q';
    return word + std::to_string(index % 97);
  }

  std::string quotedPrintableHtml(const std::string& text) {
    std::string html = "<html><body><p style=\"color:red\">" + text + "</p></body></html>";
    std::string out;
    size_t column = 0;
    for (char c : html) {
      if (c == '\r' || c == '\n') continue;
      if (c == '=') {
        out += "=3D";
        column += 3;
      } else {
        out += c;
        ++column;
      }
      if (column >= 72) {
        out += "=\r\n";
        column = 0;
      }
    }
    return out + "\r\n";
  }

  std::string message(bool spam, int number) {
    std::string head = "From: sender" + std::to_string(number) + "@example.test\r\nTo: user@example.test\r\n"
                       "Subject: " + Word(spam) + " " + Word(spam) + " " + Word(spam) + "\r\n"
                       "Message-ID: <" + std::to_string(number) + (spam ? "s" : "h") + "@example.test>\r\n";
    int shape = static_cast<int>(random_() % 10);
    int words = 40 + static_cast<int>(random_() % 400);
    if (shape < 5) return head + "\r\n" + Paragraph(spam, words);
    if (shape < 8) {
      return head +
             "MIME-Version: 1.0\r\nContent-Type: multipart/alternative; boundary=\"alt-" + std::to_string(number) +
             "\"\r\n\r\n--alt-" + std::to_string(number) +
             "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + Paragraph(spam, words) + "--alt-" +
             std::to_string(number) +
             "\r\nContent-Type: text/html; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
             quotedPrintableHtml(Paragraph(spam, words)) + "--alt-" + std::to_string(number) + "--\r\n";
    }
    // With an attachment of 10 to 100 KB of base64.
    std::string attachment;
    int lines = 130 + static_cast<int>(random_() % 1200);
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int l = 0; l < lines; ++l) {
      for (int c = 0; c < 76; ++c) attachment += alphabet[random_() % 64];
      attachment += "\r\n";
    }
    return head + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n--mix\r\n"
                  "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + Paragraph(spam, words) +
           "--mix\r\nContent-Type: application/octet-stream; name=\"file.bin\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" + attachment + "--mix--\r\n";
  }

  Options options_;
  std::string folder_;
  std::mt19937 random_;
  std::vector<std::string> words_;
};

int wordCountOf(const std::string& result) {
  size_t at = result.find("<WC>");
  return at == std::string::npos ? 0 : atoi(result.c_str() + at + 4);
}

struct ScoringFigures {
  double seconds = 0;
  long words = 0;
  long misjudged = 0;
};

ScoringFigures scoreAll(TokenDictionary& dictionary, const std::vector<std::string>& paths,
                        const std::vector<bool>& isSpam, int threads) {
  std::atomic<long> words{0}, misjudged{0};
  std::atomic<size_t> next{0};
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      std::string result;
      long myWords = 0, myMisjudged = 0;
      for (size_t i; (i = next.fetch_add(1)) < paths.size();) {
        zv::bayes::ScoreMessage(dictionary, paths[i], result);
        myWords += wordCountOf(result);
        double sp = atof(result.c_str() + result.find("<SP>") + 4);
        if ((sp > 50) != isSpam[i]) ++myMisjudged;
      }
      words += myWords;
      misjudged += myMisjudged;
    });
  for (std::thread& w : workers) w.join();
  return {secondsSince(start), words.load(), misjudged.load()};
}

// Execute of the plug-in over every message: score, header and, in training
// mode, auto-training from the command files (half of them name a good
// sender, the other half a honeypot recipient).
double executeAll(zv::bayes::BayesPlugin& plugin, const std::vector<std::string>& requests, int threads) {
  std::atomic<size_t> next{0};
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      std::string result;
      for (size_t i; (i = next.fetch_add(1)) < requests.size();) plugin.Execute(requests[i], result);
    });
  for (std::thread& w : workers) w.join();
  return secondsSince(start);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    int value = atoi(argv[i + 1]);
    if (flag == "--messages") options.messages = std::max(1, value);
    else if (flag == "--tokens") options.tokens = std::clamp(value, 10, zv::bayes::kDictionarySlots);
    else if (flag == "--threads") options.threads = std::max(1, value);
    else if (flag == "--seed") options.seed = static_cast<unsigned>(value);
    else if (flag == "--execute") options.execute = std::max(2, value);
    else {
      fprintf(stderr, "usage: bayes_bench [--messages N] [--tokens N] [--threads N] [--seed N] [--execute N]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/bayes-bench-XXXXXX";
  if (!mkdtemp(pattern)) {
    perror("mkdtemp");
    return 1;
  }
  std::string folder = pattern;
  auto quiet = [](std::string_view) {};
  // The plug-in's settings and named mutex live in a throw-away installation.
  testsupport::PointInstallationAt(folder);
  for (const char* sub : {"registry", "run", "logs", "spam", "ham", "commands"})
    testsupport::MakeFolder(folder + "/" + sub);

  auto start = Clock::now();
  Corpus corpus(options, folder);
  std::vector<bool> isSpam;
  std::vector<std::string> paths = corpus.Write(isSpam);
  double corpusSeconds = secondsSince(start);

  // The dictionary: every vocabulary word with counts that lean its way.
  TokenDictionary dictionary;
  dictionary.SetConsole(quiet);
  dictionary.LoadDictionaryNamed(folder + "/dictionary.txt");
  dictionary.SetTotals(options.messages, options.messages);
  const std::vector<std::string>& words = corpus.Words();
  int third = static_cast<int>(words.size() / 3);
  for (int i = 0; i < static_cast<int>(words.size()); ++i) {
    int weight = 1 + static_cast<int>(corpus.Random()() % 200);
    int ham = i < third ? weight : (i < 2 * third ? weight / 2 : weight / 20);
    int spam = i < third ? weight / 20 : (i < 2 * third ? weight / 2 : weight);
    dictionary.AddLoadedToken(words[i], ham, spam);
  }
  start = Clock::now();
  dictionary.SaveDictionary();
  double saveTextSeconds = secondsSince(start);
  TokenDictionary xml;
  xml.SetConsole(quiet);
  xml.LoadDictionaryNamed(folder + "/dictionary.xml");
  for (int i = 0; i < dictionary.SlotCount(); ++i) {
    zv::bayes::DictionarySlot slot = dictionary.Slot(i);
    xml.AddLoadedToken(slot.token, slot.hamCount, slot.spamCount);
  }
  xml.SetTotals(dictionary.HamTotal(), dictionary.SpamTotal());
  start = Clock::now();
  xml.SaveDictionary();
  double saveXmlSeconds = secondsSince(start);

  start = Clock::now();
  dictionary.LoadDictionaryNamed(folder + "/dictionary.txt");
  double loadTextSeconds = secondsSince(start);
  start = Clock::now();
  xml.LoadDictionaryNamed(folder + "/dictionary.xml");
  double loadXmlSeconds = secondsSince(start);

  scoreAll(dictionary, paths, isSpam, options.threads);  // warms the page cache
  ScoringFigures one = scoreAll(dictionary, paths, isSpam, 1);
  ScoringFigures many = scoreAll(dictionary, paths, isSpam, options.threads);

  // Training: a fresh dictionary learns every message.
  TokenDictionary trained;
  trained.SetConsole(quiet);
  trained.LoadDictionaryNamed(folder + "/trained.txt");
  start = Clock::now();
  for (size_t i = 0; i < paths.size(); ++i) {
    zv::bayes::ParsedMessage message;
    message.path = paths[i];
    message.messageClass = isSpam[i] ? zv::bayes::kSpam : zv::bayes::kHam;
    if (!zv::bayes::ParseMessageFile(message, true)) continue;
    zv::bayes::TokenizeForTraining(message);
    trained.TrainMessage(message, message.messageClass);
  }
  double trainSeconds = secondsSince(start);

  // The plug-in: Execute per message with its header, auto-training off
  // and on, on one thread and on several.
  std::vector<std::string> requests;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string command = folder + "/commands/" + std::to_string(i) + ".cmd";
    testsupport::WriteBytes(command, isSpam[i] ? "Sender=[SMTP:s@spam.test]\r\nAuthenticationStatus=0\r\n"
                                                 "Recipients=[SMTP:trap@example.test]\r\n"
                                               : "Sender=[SMTP:boss@example.test]\r\nAuthenticationStatus=1\r\n"
                                                 "Recipients=[SMTP:user@example.test]\r\n");
    requests.push_back("<FILENAME>" + paths[i] + "</FILENAME><CMDFILE>" + command + "</CMDFILE>");
  }
  // Training interleaves the classes, so the balance rule lets most through.
  std::vector<std::string> mixed;
  size_t executed = std::min(requests.size(), static_cast<size_t>(options.execute));
  for (size_t i = 0; i < executed / 2; ++i) {
    mixed.push_back(requests[i]);
    mixed.push_back(requests[requests.size() / 2 + i]);
  }
  WriteRegistryString(zv::bayes::kFilterSettingsKey, "Good Mail Addresses", "*boss@example.test*");
  WriteRegistryString(zv::bayes::kFilterSettingsKey, "Known Spammer Addresses", "*trap@example.test*");
  double executeSeconds[2][2] = {};
  int32_t learnedMessages = 0;
  for (int training = 0; training < 2; ++training) {
    WriteRegistryDword(zv::bayes::kFilterSettingsKey, "Bayesian Training Mode", training);
    for (int pass = 0; pass < 2; ++pass) {
      zv::bayes::BayesPlugin plugin;
      plugin.Dictionary().SetConsole(quiet);
      plugin.Initialize("<FILENAME>" + folder + "/dictionary.txt</FILENAME>");
      int32_t before = plugin.Dictionary().HamTotal() + plugin.Dictionary().SpamTotal();
      // Every timed Execute rewrites its message, as a new message needs.
      for (const std::string& request : mixed) {
        std::string path = request.substr(10, request.find("</FILENAME>") - 10);
        zv::store::SetMessageHeader(path.c_str(), "X-ZV-Bayesian", "-");
      }
      executeSeconds[training][pass] = executeAll(plugin, mixed, pass == 0 ? 1 : options.threads);
      if (training && pass == 0)
        learnedMessages = plugin.Dictionary().HamTotal() + plugin.Dictionary().SpamTotal() - before;
      // Out of training mode nothing is saved; in it, the next run starts
      // from the original dictionary again.
      WriteRegistryDword(zv::bayes::kFilterSettingsKey, "Bayesian Training Mode", 0);
      plugin.Dictionary().SetSettings(zv::bayes::ReadBayesianSettings());
      plugin.CleanUp();
      WriteRegistryDword(zv::bayes::kFilterSettingsKey, "Bayesian Training Mode", training);
    }
  }

  // "zvspamcmd -c" over both folders.
  start = Clock::now();
  zv::bayes::RunSpamCommand({"-c", folder + "/created.txt", folder + "/spam", folder + "/ham"}, quiet);
  double createSeconds = secondsSince(start);
  TokenDictionary created;
  created.SetConsole(quiet);
  created.LoadDictionaryNamed(folder + "/created.txt");

  double total = static_cast<double>(paths.size());
  printf("Bayesian dictionary benchmark: %d ham + %d spam messages, %d tokens (%.1f s to generate)\n",
         options.messages, options.messages, dictionary.SlotCount(), corpusSeconds);
  printf("  %-40s %12s\n", "figure", "value");
  printf("  %-40s %9.1f ms\n", "text dictionary save", saveTextSeconds * 1000);
  printf("  %-40s %9.1f ms\n", "text dictionary load", loadTextSeconds * 1000);
  printf("  %-40s %9.1f ms\n", "XML dictionary save", saveXmlSeconds * 1000);
  printf("  %-40s %9.1f ms  (%d tokens)\n", "XML dictionary load", loadXmlSeconds * 1000, xml.SlotCount());
  printf("  %-40s %9.0f msg/s  %10.0f tokens/s  (%.1f us/msg)\n", "scoring, 1 thread", total / one.seconds,
         one.words / one.seconds, one.seconds / total * 1e6);
  char label[64];
  snprintf(label, sizeof label, "scoring, %d threads", options.threads);
  printf("  %-40s %9.0f msg/s  %10.0f tokens/s  (%.1f us/msg)\n", label, total / many.seconds,
         many.words / many.seconds, many.seconds / total * 1e6);
  printf("  %-40s %9.0f msg/s  (%d tokens learned)\n", "training, 1 thread", total / trainSeconds, trained.SlotCount());
  printf("  %-40s %9.1f %%\n", "messages on the wrong side of 50", 100.0 * one.misjudged / total);
  for (int training = 0; training < 2; ++training)
    for (int pass = 0; pass < 2; ++pass) {
      snprintf(label, sizeof label, "plug-in Execute, training %s, %d thread%s", training ? "on" : "off",
               pass == 0 ? 1 : options.threads, pass == 0 ? "" : "s");
      double seconds = executeSeconds[training][pass];
      double count = static_cast<double>(mixed.size());
      printf("  %-40s %9.0f msg/s  (%.1f us/msg)\n", label, count / seconds, seconds / count * 1e6);
    }
  printf("  %-40s %9d messages learned of %zu\n", "auto-training, 1 thread", learnedMessages, mixed.size());
  snprintf(label, sizeof label, "zvspamcmd -c, %d + %d messages", options.messages, options.messages);
  printf("  %-40s %9.1f ms  (%.0f msg/s, %d tokens, totals %d/%d)\n", label, createSeconds * 1000,
         total / createSeconds, created.SlotCount(), created.SpamTotal(), created.HamTotal());
  testsupport::RemoveTree(folder);
  return 0;
}
