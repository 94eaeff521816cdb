// The language tool's tests: their installation (made before any test
// runs), the token folder and web content of each test, files in the
// encodings of the tool, the program run as a child, and the main window
// driven with the tool window front's requests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/json_text.h"
#include "tools/common/tool_window.h"

namespace langtest {

const std::string& home();
std::string home(const std::string& relative);

// A fresh application directory (the token files) and web tree for one
// test: Application Directory, Authoring Version (2 unless told) and no
// Source Root. Returns the application directory.
std::string freshInstallation(unsigned authoringVersion = 2);
std::string appDir(const std::string& file = "");
// The language root of WebMail default.net below the application directory.
std::string webMailRoot();

void setRootString(const std::string& name, const std::string& value);
void setRootDword(const std::string& name, unsigned value);
void removeRootValue(const std::string& name);

// UTF-16 little-endian bytes (with the byte-order mark unless told) of
// UTF-8 lines, each ended by CR LF.
std::string utf16File(const std::vector<std::string>& lines, bool mark = true);
// A u"..." text as UTF-16 little-endian bytes, nothing added.
std::string utf16Bytes(const std::u16string& text);
std::string ansiFile(const std::vector<std::string>& lines);
void write(const std::string& path, const std::string& bytes);
std::string read(const std::string& path);
bool exists(const std::string& path);

// Lines of RozoViri.log (texts after the TAB) written since the mark.
size_t logMark();
std::vector<std::string> logSince(size_t mark);

struct Run {
  int exitCode = -1;
  std::string output;  // standard output and standard error
};
Run runTool(const std::vector<std::string>& args, const std::string& input = "");

// The main window in this process, driven as --ui=script drives it.
class Window {
 public:
  Window();
  zv::Json send(const std::string& request);
  zv::Json last() const { return last_; }
  // A control's field in the last reply: "value", "items", "selected", ...
  std::string control(const std::string& name, const std::string& field = "value") const;
  std::vector<std::string> items(const std::string& name) const;
  // A control's field of the dialog that waits in the last reply.
  std::string dialogControl(const std::string& name, const std::string& field = "value") const;

 private:
  std::unique_ptr<zv::tools::ToolSession> session_;
  zv::Json last_;
};

// The member at a dotted path ("prompts.0.text"), "<missing>" when absent;
// texts as they are, anything else as JSON.
std::string text(const zv::Json& value, const std::string& dotted);
zv::Json parse(const std::string& text);

}  // namespace langtest
