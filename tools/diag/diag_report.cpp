/*
 * Builds an HTML page piece by piece in a temporary file and puts it in place by a rename. All
 * page text passes through put, which turns line ends into CR LF and remembers a short write;
 * commit reads that memory to choose between renaming the temporary and deleting it. The row
 * writers share one four-column layout and leave escaping to their callers. A Report goes through
 * create, the writers and commit in that order, and one destroyed before commit removes its
 * temporary. The logo is composed in memory and saved through the same two temporary-file helpers.
 */
#include "tools/diag/diag_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::diag {

// Works in one pass, so the ampersand of an entity added here is not escaped again. Text passed
// through twice is, and its entities then show as text on the page.
std::string html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string urlEncode(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: isalnum needs a non-negative value, and c >> 4 must stay within 0
  // to 15 to index hex. A space, 0x20, comes out as %20.
  for (unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

namespace {

// A new owner-only file in the folder of path; its name in tempPath.
FILE* openTemporaryBeside(const std::string& path, std::string& tempPath) {
  // The temporary shares the target's folder because rename cannot cross file systems. For
  // /tmp/ZVDIAG.HTM the pattern is /tmp/.ZVDIAG.HTM.XXXXXX, and mkstemp fills in the X's in place.
  auto slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = folder + "/." + base + ".XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  fchmod(fd, 0600);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    // close and unlink may overwrite errno, and the caller is promised the reason fdopen failed.
    int saved = errno;
    close(fd);
    unlink(pattern.c_str());
    errno = saved;
    return nullptr;
  }
  tempPath = pattern;
  return f;
}

bool finishTemporary(FILE* f, const std::string& tempPath, const std::string& path, bool ok) {
  // Each call stands to the left of && so that it runs even after an earlier failure; f is closed
  // in every case. Without a successful rename the temporary is deleted and whatever stood at path
  // stays.
  ok = fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = fclose(f) == 0 && ok;
  if (ok && rename(tempPath.c_str(), path.c_str()) == 0) return true;
  unlink(tempPath.c_str());
  return false;
}

}  // namespace

Report::~Report() {
  if (file_) {
    fclose(file_);
    unlink(tempPath_.c_str());
  }
}

bool Report::create(const std::string& path) {
  path_ = path;
  file_ = openTemporaryBeside(path, tempPath_);
  failed_ = false;
  return file_ != nullptr;
}

bool Report::commit() {
  if (!file_) return false;
  FILE* f = file_;
  // Cleared before the file is closed, so the destructor cannot close it again and a second commit
  // returns false.
  file_ = nullptr;
  return finishTemporary(f, tempPath_, path_, !failed_);
}

void Report::writeNotApplicableNote(std::string_view detail, std::string_view data, std::string_view response) {
  openTestTable();
  writeUsualHeaderRow();
  writeStatusRow(detail, data, response, kNotApplicable);
  closeTestTable();
}

void Report::put(std::string_view text) {
  if (!file_ && !capture_) return;
  std::string out;
  out.reserve(text.size() + 8);
  // Every newline gains a CR, even one that already has it, so pieces must use a bare newline.
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  if (capture_) {
    *capture_ += out;
  } else if (fwrite(out.data(), 1, out.size(), file_) != out.size()) {
    // Stays set until the next create, and later pieces are still written. Errors held back by
    // stdio buffering show up in finishTemporary instead.
    failed_ = true;
  }
}

std::string Report::helpLink(std::string_view path, std::string_view label, bool newWindow) const {
  std::string out = "<a href=\"" + helpSite_ + std::string(path) + "\"";
  if (newWindow) out += " target=_new";
  out += ">" + std::string(label) + "</a>";
  return out;
}

int Report::writePageHead() {
  put("<HTML>\n");
  put("<HEAD>\n");
  put("<STYLE>\n");
  put("<TITLE>Zelvane Diagnostic Utility</TITLE>\n");
  put(".TestHeaderRow {background-color:DarkBlue;color:white}\n");
  put(".TestHeader {background-color:DarkBlue;color:white}\n");
  // statusCell forms these class names from the status text, Pass giving CellPass, so a new status
  // needs a rule here. N/A is mapped to CellNA by hand.
  put(".CellPass {background-color:green;color:white}\n");
  put(".CellFail {background-color:red;color:black}\n");
  put(".CellWarn {background-color:orange;color:black}\n");
  put(".CellNA {background-color:lightgrey;color:black}\n");
  put(".BlankRow {BACKGROUND-COLOR: white;}\n");
  put("TR {BACKGROUND-COLOR: lightyellow;}\n");
  put("</STYLE>\n");
  put("<link rel=\"stylesheet\" type=\"text/css\" href=\"" + helpSite_ + "/css/zelvane.css\">");
  put("<META HTTP-EQUIV=\"Pragma\" CONTENT=\"no-cache\">");
  put("<META HTTP-EQUIV=\"Expires\" CONTENT=\"-1\">");
  put("</HEAD>\n");
  put("<BODY>\n");
  return 1;
}

void Report::writeBanner(std::string_view forumAddress) {
  put("<TABLE WIDTH=100%><TR class='BlankRow'><TD>");
  // A relative name, so the page finds the logo only when both lie in the same folder.
  put("<TABLE><TR class='BlankRow'><TD><IMG src='ZV_LOGO.BMP'></TD>");
  put("<TD VALIGN=BOTTOM><FONT FACE='Verdana' style='font-weight:100;font-size:40px;color:#CCCCCC'>"
      "&nbsp;&nbsp;Diagnostic Report</FONT></TD></TR></TABLE>");
  put("</TD><TD>");
  put("<TABLE CELLPADDING=0 CELLSPACING=0 class='BlankRow'>");
  auto linkRow = [&](const std::string& link) {
    put("<TR class='BlankRow'><TD class='BlankRow'>");
    put(link);
    put("</TD></TR>");
  };
  linkRow(helpLink("/kb", "Knowledge Base"));
  linkRow("<a href=\"" + std::string(forumAddress) + "\">Forum</a>");
  linkRow(helpLink("/Download.asp", "Downloads"));
  linkRow(helpLink("/Tools", "Tools"));
  linkRow(helpLink("/support.asp", "Support"));
  put("</TABLE>");
  put("</TD></TR></TABLE></TD></TR></TABLE>");
  put("This utility is designed to assist you in configuring Zelvane. It validates your configuration and "
      "assists you in configuring Zelvane services. \n");
  put("<BR>\n");
}

int Report::writeSectionHeading(std::string_view title, std::string_view introduction) {
  put("<H2>" + std::string(title) + "</H2>\n");
  put(std::string(introduction) + "<BR>\n");
  return 1;
}

int Report::openTestTable() {
  put("<TABLE BORDER=1 CELLPADDING=2 CELLSPACING=0 WIDTH=\"100%\">\n");
  return 1;
}

int Report::closeTestTable() {
  put("</TABLE>\n");
  return 1;
}

int Report::writeHeaderRow(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  put("<TR CLASS=\"TestHeaderRow\">\n");
  put("<TD CLASS=\"TestHeader\">" + std::string(a) + "</TD>\n");
  put("<TD CLASS=\"TestHeader\">" + std::string(b) + "</TD>\n");
  put("<TD CLASS=\"TestHeader\" WIDTH=150>" + std::string(c) + "</TD>");
  put("<TD CLASS=\"TestHeader\" WIDTH=30>" + std::string(d) + "</TD>");
  put("</TR>\n");
  return 1;
}

void Report::statusCell(std::string_view status, CellForm form) {
  // The downgrade happens only here, when the cell is written; Pass goes through unchanged.
  if (notApplicable_ && (status == kFail || status == kWarn)) status = kNotApplicable;
  const std::string s(status);
  const std::string style = status == kNotApplicable ? "CellNA" : "Cell" + s;
  if (form == CellForm::Sized) {
    put("<TD CLASS=\"" + style + "\" WIDTH=30>" + s + "</TD>");
  } else {
    put("<TD class=\"" + style + "\">" + s + "</TD>");
  }
}

int Report::writeStatusRow(std::string_view detail, std::string_view data, std::string_view response,
                           std::string_view status) {
  beginResultRow(detail, data);
  put(response.empty() ? "&nbsp;" : response);
  endResultRow(status);
  return 1;
}

// Leaves the response cell open so that a caller can put its content in several pieces;
// endResultRow must follow to close the cell and the row.
int Report::beginResultRow(std::string_view detail, std::string_view data) {
  put("<TR>\n");
  put("<TD NOWRAP>" + std::string(detail) + "</TD>\n");
  put(data.empty() ? std::string("<TD>&nbsp;</TD>") : "<TD>" + std::string(data) + "</TD>\n");
  put("<TD>");
  return 1;
}

int Report::endResultRow(std::string_view status) {
  put("</TD>");
  statusCell(status);
  put("</TR>\n");
  return 1;
}

int Report::writeErrorCodeRow(std::string_view detail, std::string_view data, std::string_view code,
                              std::string_view message, std::string_view status) {
  if (!open()) return 0;
  put("<TR>");
  put("<TD>" + std::string(detail) + "</TD>\n");
  put("<TD>" + std::string(data) + "</TD>");
  // An empty code means success, and message is then ignored. The colour comes from status alone.
  if (code.empty()) {
    put("<TD>Success</TD>");
  } else {
    put("<TD>" + helpLink("/support/diagnostics?Error=" + std::string(code), "Status") + ": " +
        std::string(message) + "</TD>");
  }
  statusCell(status);
  put("</TR>");
  return 1;
}

int Report::writePageFooter() {
  put("<BR>\n");
  put("<HR>\n");
  put("<CENTER>For more information on Zelvane, please visit <a href=\"" + helpSite_ + "\">" + helpSite_ +
      "</a>.</CENTER>\n");
  put("</BODY>\n");
  put("</HTML>\n");
  return 1;
}

std::string logoBitmap() {
  constexpr int kWidth = 188, kHeight = 60, kPalette = 1024;
  // BMP rows are padded to a multiple of four bytes: (188 + 3) / 4 * 4 is 188, so this width needs
  // no padding. The pixels take 188 * 60 = 11280 bytes and the file 12358.
  constexpr int kRow = (kWidth + 3) / 4 * 4;
  constexpr int kPixels = kRow * kHeight;
  std::string out;
  auto u16 = [&](uint16_t v) { out += char(v & 0xff); out += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
  out += "BM";
  u32(14 + 40 + kPalette + kPixels);
  u16(0);
  u16(0);
  u32(1078);
  // Info header.
  u32(40);
  u32(kWidth);
  u32(kHeight);
  u16(1);
  u16(8);
  u32(0);
  u32(kPixels);
  u32(2835);
  u32(2835);
  u32(256);
  u32(0);
  // A grey ramp (index i is grey i) but for index 1, the letters' blue.
  for (int i = 0; i < 256; ++i) {
    const bool ink = i == 1;
    out += char(ink ? 0x99 : i);  // blue, green, red, unused
    out += char(ink ? 0x33 : i);
    out += char(ink ? 0x00 : i);
    out += char(0);
  }
  // The name in 5 x 7 letters drawn 4 pixels a dot on a white ground.
  static const char* const kLetters[7][7] = {
      {"11111", "00001", "00010", "00100", "01000", "10000", "11111"},  // Z
      {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
      {"10000", "10000", "10000", "10000", "10000", "10000", "11111"},  // L
      {"10001", "10001", "10001", "10001", "10001", "01010", "00100"},  // V
      {"01110", "10001", "10001", "11111", "10001", "10001", "10001"},  // A
      {"10001", "11001", "10101", "10011", "10001", "10001", "10001"},  // N
      {"11111", "10000", "10000", "11110", "10000", "10000", "11111"},  // E
  };
  // A letter takes six dots, gap included, or 24 pixels. Seven end at 12 + 7 * 24 - 4 = 176,
  // leaving 12 pixels on the right as on the left.
  constexpr int kDot = 4, kLeft = 12, kTop = 16;
  auto inked = [&](int x, int top) {
    const int column = (x - kLeft) / kDot, line = (top - kTop) / kDot;
    if (x < kLeft || top < kTop || line >= 7) return false;
    const int letter = column / 6, dot = column % 6;
    return letter < 7 && dot < 5 && kLetters[letter][line][dot] == '1';
  };
  // Rows are stored bottom up.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kRow; ++x) out += char(x >= kWidth ? 0 : inked(x, kHeight - 1 - y) ? 1 : 0xff);
  return out;
}

bool writeLogoBitmap(const std::string& path) {
  std::string temp;
  FILE* f = openTemporaryBeside(path, temp);
  if (!f) return false;
  std::string data = logoBitmap();
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return finishTemporary(f, temp, path, ok);
}

}  // namespace zv::diag
