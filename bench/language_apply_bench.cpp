// The language tool's command-line apply over an installation of its own:
// a translation of T tokens (values with accented letters, CJK and a
// character beyond the Basic Multilingual Plane) applied to P pages of K
// kB, each holding 150 tokens of the translation among its markup. Runs
// zvlangtranslator WebMail default.net French R times (the copy of the
// base content included) and prints pages per second, then the token
// replacement alone in this process.
//   language_apply_bench [--tokens T] [--pages P] [--page-kb K] [--runs R]   (5000, 500, 20, 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"
#include "tools/language/language_apply.h"
#include "tools/language/language_text.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bound i + 1 < argc ignores a name given last without a value, so the fallback applies. Text
// that is no number comes back from atoi as 0, which main refuses.
int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  return fallback;
}

// The padding to five digits keeps names equally long up to token 99999: 42 gives [ZV_TXT-T00042].
std::string tokenName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "[ZV_TXT-T%05d]", i);
  return name;
}

// Low byte first, to agree with the FF FE mark at the head of the map: U+4E2D is written as 2D 4E.
void put16(std::string& out, char16_t c) {
  out += static_cast<char>(c & 0xFF);
  out += static_cast<char>(c >> 8);
}

}  // namespace

int main(int argc, char** argv) {
  const int tokens = option(argc, argv, "--tokens", 5000);
  const int pages = option(argc, argv, "--pages", 500);
  const int pageKb = option(argc, argv, "--page-kb", 20);
  const int runs = option(argc, argv, "--runs", 3);
  // Besides refusing bad input, this keeps the later p % tokens and the modulo over tokens from
  // dividing by zero.
  if (tokens < 1 || pages < 1 || pageKb < 1 || runs < 1) {
    std::fprintf(stderr, "usage: language_apply_bench [--tokens T] [--pages P] [--page-kb K] [--runs R]\n");
    return 2;
  }
  testsupport::TempHome home("language-bench", {"registry", "run", "logs", "app"});
  const std::string app = home.path("app");
  const char* root = "SOFTWARE\\Zelvane\\Zelvane";
  zv::reg::setString(zv::reg::Hive::LocalMachine, root, "Application Directory", app);
  zv::reg::setDword(zv::reg::Hive::LocalMachine, root, "Authoring Version", 2);
  testsupport::WriteBytes(app + "/WebMail-default.net-lang.txt", "French\tfr\r\n");

  std::string translation = "\xFF\xFE";
  const std::u16string value = u"Valeur traduite \u00e9\u00e8 \u4e2d\u6587 \U0001F600";
  zv::language::Translation loaded;
  for (int i = 0; i < tokens; ++i) {
    std::u16string line = zv::language::ansiToUtf16(tokenName(i)) + u"\t" + value + u" " +
                          zv::language::ansiToUtf16(std::to_string(i));
    // The character beyond the BMP is two code units here, so U+1F600 goes out as the surrogates
    // D83D DE00, bytes 3D D8 00 DE.
    for (char16_t c : line) put16(translation, c);
    put16(translation, u'\r');
    put16(translation, u'\n');
    // Name and value are pushed together, so tokens[i] and values[i] stay a pair.
    loaded.tokens.push_back(zv::language::ansiToUtf16(tokenName(i)));
    loaded.values.push_back(value);
  }
  testsupport::WriteBytes(app + "/WebMail-default.net-tokens-fr.map", translation);

  const std::string base = app + "/ZEDAreZuzi/default/lang/SYS";
  const size_t pageBytes = static_cast<size_t>(pageKb) * 1024;
  std::vector<std::string> contents;
  // The fixed seed, carried on from page to page, gives the same pages at each start of the
  // program while the pages differ among themselves.
  unsigned seed = 12345;
  for (int p = 0; p < pages; ++p) {
    std::string page = "<%@ Page Language=\"C#\" %>\r\n<html><head><title>" + tokenName(p % tokens) + "</title></head>\r\n";
    int placed = 0;
    while (page.size() < pageBytes) {
      seed = seed * 1103515245u + 12345u;
      // With five-digit names a cell takes 40 bytes, so 150 of them need about 6 kB. A smaller
      // page fills up first: --page-kb 1 holds 24 cells. The token in the title comes on top.
      if (placed < 150) {
        page += "<td class=\"label\">" + tokenName(static_cast<int>((seed >> 8) % static_cast<unsigned>(tokens))) +
                "</td>\r\n";
        ++placed;
      } else {
        page += "<div class=\"row\" id=\"r" + std::to_string(seed % 100000) + "\">&nbsp;</div>\r\n";
      }
    }
    // Page 0 becomes scripts/page0.js, page 1 page1.aspx and page 3 page3.js; the number keeps the
    // names distinct.
    const std::string name = (p % 10 == 0 ? "scripts/page" : "page") + std::to_string(p) + (p % 3 ? ".aspx" : ".js");
    testsupport::WriteBytes(base + "/" + name, page);
    // Kept in memory so that the last measurement reads no files.
    contents.push_back(page);
  }

  double best = 0;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point start = Clock::now();
    testsupport::ProgramResult result = testsupport::RunProgram(
        {std::string(ZV_APP_DIR) + "/zvlangtranslator", "WebMail", "default.net", "French"},
        home.path("run/output.txt"), 600000);
    double seconds = secondsSince(start);
    // A failed run ends the benchmark before its time can count as a rate.
    if (result.exitCode != 0) {
      std::fprintf(stderr, "zvlangtranslator failed (%d): %s\n", result.exitCode, result.output.c_str());
      return 1;
    }
    const double rate = pages / seconds;
    if (rate > best) best = rate;
    std::printf("run %d: %d pages of %d kB, %d tokens: %.3f s, %.0f pages/s\n", run + 1, pages, pageKb, tokens,
                seconds, rate);
  }
  std::printf("command-line apply: %.0f pages/s (best of %d)\n", best, runs);

  // Prepared once, before the clock starts, so the figure covers only the replacement in the
  // pages.
  const zv::language::PreparedTranslation prepared = zv::language::prepareTranslation(loaded);
  Clock::time_point start = Clock::now();
  size_t out = 0;
  // Summing the sizes uses each result, so the calls can't be dropped as dead work.
  for (const std::string& page : contents) out += zv::language::translateText(page, prepared).size();
  const double seconds = secondsSince(start);
  // MB here is 10^6 bytes, whereas the page size counts 1024 bytes to the kB.
  std::printf("token replacement alone: %.0f pages/s (%.1f MB out)\n", pages / seconds, out / 1e6);
  return 0;
}
