// The host for criteria scripts: an interpreter of the small VBScript subset
// that filter scripts are written in (Dim, assignment, If, Function and Sub,
// Call, On Error Resume Next, the Variant values Empty, Boolean, Long, Double
// and String, the arithmetic, text, comparison and logical operators, and a
// fixed set of text and conversion built-ins). A script can reach nothing
// outside itself: objects, files, processes and dynamic code are refused
// when it is compiled. Values the engine hands a script (a subject, a
// sender) are bound as named values or placeholder slots and never become
// source text.
// Every run is bounded by a step budget and a call depth.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zv::script {

// A Variant of the subset. Booleans are held as true/false and count as -1/0.
class Value {
 public:
  enum class Type { Empty, Boolean, Long, Double, String };

  Value() = default;
  static Value boolean(bool b);
  static Value integer(int32_t n);
  static Value real(double d);
  static Value text(std::string s);

  Type type() const { return type_; }
  bool isEmpty() const { return type_ == Type::Empty; }
  bool isNumeric() const { return type_ == Type::Boolean || type_ == Type::Long || type_ == Type::Double; }
  bool asBool() const { return b_; }
  int32_t asLong() const { return l_; }
  double asDouble() const { return d_; }
  const std::string& asString() const { return s_; }

  // The value as CStr gives it ("True", "2", "0.5", "").
  std::string toText() const;
  // The subtype's name as TypeName gives it ("Empty", "Boolean", ...).
  const char* typeName() const;

 private:
  Type type_ = Type::Empty;
  bool b_ = false;
  int32_t l_ = 0;
  double d_ = 0;
  std::string s_;
};

struct ScriptError {
  int line = 0;  // 1-based line of the script text; 0 when none applies
  std::string message;
};

struct Limits {
  int64_t maxSteps = 1000000;  // statements and calls per run
  int maxDepth = 200;          // nested procedure calls
};

struct CallResult {
  bool ok = false;
  Value value;        // the function's value (Empty for a Sub)
  ScriptError error;  // when !ok
};

struct Program;  // the compiled form, shared read-only

// One compiled script with its own global variables; one thread at a time.
class Script {
 public:
  // Compiles text; on failure returns null and fills errors (line order).
  // Each placeholder text (e.g. "%SUBJECT%", matched with case) found in the
  // script, inside or outside quotes, becomes a slot for a text value given
  // with setPlaceholder: in a string literal the value joins the literal's
  // text, elsewhere it is a string value of its own. What the value holds
  // is never read as script.
  static std::unique_ptr<Script> compile(std::string_view text, std::vector<ScriptError>& errors,
                                         Limits limits = {}, const std::vector<std::string>& placeholders = {});
  ~Script();

  // Binds a global variable that the script reads like any other; set
  // before the first call (the script-level code runs on the first call).
  void setValue(std::string_view name, Value value);
  // The text of a placeholder named when compiling; an unset one is "".
  void setPlaceholder(std::string_view placeholder, std::string value);
  bool hasProcedure(std::string_view name) const;

  // Runs the script-level code once (on the first call), then the named
  // Function or Sub with the arguments. Any run-time error that the script
  // does not resume past, and any exceeded limit, gives !ok.
  CallResult call(std::string_view name, const std::vector<Value>& args = {});

 private:
  Script() = default;
  struct Runtime;
  std::shared_ptr<const Program> program_;
  std::unique_ptr<Runtime> runtime_;
  Limits limits_;
};

// The syntax check of the filter editor: every compile error with its line.
std::vector<ScriptError> checkScript(std::string_view text, const std::vector<std::string>& placeholders = {});

// What a filter engine reads from a function's value: its low 16 bits as a
// signed number (True gives -1); 0 when the value is not a number.
int32_t resultCode(const Value& value);

}  // namespace zv::script
