#include "platform/script/criteria_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace zv::script {

// ---------------------------------------------------------------- values

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::Boolean;
  v.b_ = b;
  v.l_ = b ? -1 : 0;
  v.d_ = b ? -1 : 0;
  return v;
}
Value Value::integer(int32_t n) {
  Value v;
  v.type_ = Type::Long;
  v.l_ = n;
  v.d_ = n;
  v.b_ = n != 0;
  return v;
}
Value Value::real(double d) {
  Value v;
  v.type_ = Type::Double;
  v.d_ = d;
  v.b_ = d != 0;
  return v;
}
Value Value::text(std::string s) {
  Value v;
  v.type_ = Type::String;
  v.s_ = std::move(s);
  return v;
}

namespace {

// Fifteen significant digits, an exponent of at least two digits past
// 1E+15 and below 1E-4 ("1E-05", "1.5E+20"), as CStr writes a Double.
std::string formatDouble(double d) {
  if (d == 0) return "0";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", d);
  return buffer;
}

}  // namespace

std::string Value::toText() const {
  switch (type_) {
    case Type::Empty: return "";
    case Type::Boolean: return b_ ? "True" : "False";
    case Type::Long: return std::to_string(l_);
    case Type::Double: return formatDouble(d_);
    case Type::String: return s_;
  }
  return "";
}

const char* Value::typeName() const {
  switch (type_) {
    case Type::Empty: return "Empty";
    case Type::Boolean: return "Boolean";
    case Type::Long: return "Long";
    case Type::Double: return "Double";
    case Type::String: return "String";
  }
  return "";
}

// ---------------------------------------------------------------- tree

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

enum class Op {
  Neg, Not, Paren,
  Mul, Div, IntDiv, Mod, Add, Sub, Concat,
  Eq, Ne, Lt, Gt, Le, Ge,
  And, Or, Xor,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
  enum class Kind { Literal, Template, Name, Call, Unary, Binary } kind;
  int line = 0;
  Value literal;
  // Template: literal text and placeholder pieces (second = true) joined
  // when evaluated.
  std::vector<std::pair<std::string, bool>> pieces;
  std::string name;  // lower case
  std::vector<ExprPtr> args;
  Op op = Op::Add;
  ExprPtr left, right;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct Stmt {
  enum class Kind { Dim, Assign, Call, If, ExitProc, ResumeNext, GotoZero } kind;
  int line = 0;
  std::vector<std::string> names;  // Dim
  std::string name;                // Assign target, Call name
  ExprPtr value;                   // Assign
  std::vector<ExprPtr> args;       // Call
  std::vector<std::pair<ExprPtr, Block>> branches;  // If / ElseIf
  Block elseBlock;
  bool hasElse = false;
};

struct Param {
  std::string name;
  bool byRef = true;
};

struct Procedure {
  std::string name;  // lower case
  bool isFunction = false;
  int line = 0;
  std::vector<Param> params;
  Block body;
};

}  // namespace

struct Program {
  Block moduleCode;
  std::unordered_map<std::string, Procedure> procedures;
};

namespace {

// ---------------------------------------------------------------- built-ins

struct Builtin {
  const char* name;
  int minArgs;
  int maxArgs;
};

const Builtin kBuiltins[] = {
    {"instr", 2, 4},  {"instrrev", 2, 4}, {"lcase", 1, 1},    {"ucase", 1, 1},    {"len", 1, 1},
    {"left", 2, 2},   {"right", 2, 2},    {"mid", 2, 3},      {"trim", 1, 1},     {"ltrim", 1, 1},
    {"rtrim", 1, 1},  {"replace", 3, 6},  {"cint", 1, 1},     {"clng", 1, 1},     {"cdbl", 1, 1},
    {"cstr", 1, 1},   {"cbool", 1, 1},    {"isnumeric", 1, 1}, {"isempty", 1, 1}, {"abs", 1, 1},
    {"int", 1, 1},
};

const Builtin* findBuiltin(const std::string& name) {
  for (const Builtin& b : kBuiltins)
    if (name == b.name) return &b;
  return nullptr;
}

// Names that would reach outside the script or run code made at run time.
const std::set<std::string> kRefused = {
    "createobject", "getobject", "eval", "execute", "executeglobal", "getref", "set",
    "new", "class", "with", "msgbox", "inputbox", "loadpicture", "getlocale", "setlocale",
    "wscript", "err", "nothing", "null", "is", "eqv", "imp", "for", "each", "next", "do",
    "loop", "while", "wend", "until", "select", "case", "redim", "erase", "preserve",
    "const", "option", "explicit", "property", "get", "let", "randomize", "stop", "goto",
    "array", "split", "join", "typename", "vartype", "chr", "asc", "string", "space",
};

// Words that cannot name a variable or procedure.
const std::set<std::string> kKeywords = {
    "and", "byref", "byval", "call", "dim", "else", "elseif", "empty", "end", "error",
    "exit", "false", "function", "if", "mod", "not", "on", "or", "private", "public",
    "rem", "resume", "sub", "then", "true", "xor", "to", "in", "step",
};

// ---------------------------------------------------------------- lexer

enum class Tok { Ident, Number, String, Symbol, Colon, Newline, End };

struct Token {
  Tok kind = Tok::End;
  std::vector<std::pair<std::string, bool>> pieces;  // a string with placeholders
  std::string text;  // identifier (lower case) or symbol
  std::string original;
  Value value;
  int line = 1;
};

struct CompileFailure {
  int line;
  std::string message;
};

class Lexer {
 public:
  Lexer(std::string_view text, const std::vector<std::string>& placeholders)
      : text_(text), placeholders_(placeholders) {}

  std::vector<Token> run() {
    std::vector<Token> tokens;
    while (true) {
      Token t = next();
      // A run of line ends and colons keeps one of each kind that matters.
      tokens.push_back(std::move(t));
      if (tokens.back().kind == Tok::End) break;
    }
    return tokens;
  }

 private:
  [[noreturn]] void fail(const std::string& message) { throw CompileFailure{line_, message}; }

  char peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void skipToLineEnd() {
    while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
  }

  Token make(Tok kind, std::string text = "") {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.line = line_;
    return t;
  }

  Token next() {
    while (true) {
      char c = peek();
      if (c == ' ' || c == '\t') {
        ++pos_;
        continue;
      }
      if (c == '\'') {
        skipToLineEnd();
        continue;
      }
      if (c == '_') {
        // A line continuation: an underscore with only blanks after it.
        size_t p = pos_ + 1;
        while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t')) ++p;
        if (p >= text_.size() || text_[p] == '\r' || text_[p] == '\n') {
          pos_ = p;
          if (peek() == '\r') ++pos_;
          if (peek() == '\n') ++pos_;
          ++line_;
          continue;
        }
      }
      break;
    }
    char c = peek();
    if (c == '\0') {
      if (pos_ < text_.size()) fail("Invalid character");
      return make(Tok::End);
    }
    if (c == '\r' || c == '\n') {
      Token t = make(Tok::Newline);
      if (c == '\r' && peek(1) == '\n') ++pos_;
      ++pos_;
      ++line_;
      return t;
    }
    if (c == ':') {
      ++pos_;
      return make(Tok::Colon, ":");
    }
    if (std::isalpha(static_cast<unsigned char>(c))) {
      size_t start = pos_;
      while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_') ++pos_;
      std::string word(text_.substr(start, pos_ - start));
      std::string key = lower(word);
      if (key == "rem") {
        skipToLineEnd();
        return next();
      }
      Token t = make(Tok::Ident, key);
      t.original = word;
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
      return number();
    }
    if (c == '&' && (peek(1) == 'h' || peek(1) == 'H')) return hexNumber();
    if (c == '"') return stringLiteral();
    if (const std::string* p = placeholderAt()) {
      // A placeholder outside quotes is a text value too, never code.
      Token t = make(Tok::String);
      t.pieces.emplace_back(*p, true);
      pos_ += p->size();
      return t;
    }
    static const char* kSymbols[] = {"<>", "<=", ">=", "+", "-", "*", "/", "\\", "&", "=", "<", ">", "(", ")", ",", "."};
    for (const char* s : kSymbols) {
      size_t n = std::char_traits<char>::length(s);
      if (text_.substr(pos_, n) == s) {
        pos_ += n;
        return make(Tok::Symbol, s);
      }
    }
    fail(std::string("Invalid character '") + c + "'");
  }

  Token number() {
    size_t start = pos_;
    bool real = false;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
    if (peek() == '.') {
      real = true;
      ++pos_;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
    }
    if ((peek() == 'e' || peek() == 'E') &&
        (std::isdigit(static_cast<unsigned char>(peek(1))) ||
         ((peek(1) == '+' || peek(1) == '-') && std::isdigit(static_cast<unsigned char>(peek(2)))))) {
      real = true;
      pos_ += 2;
      while (std::isdigit(static_cast<unsigned char>(peek()))) ++pos_;
    }
    if (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_') fail("Expected end of statement");
    std::string digits(text_.substr(start, pos_ - start));
    Token t = make(Tok::Number, digits);
    double d = std::strtod(digits.c_str(), nullptr);
    if (!real && d <= 2147483647.0)
      t.value = Value::integer(static_cast<int32_t>(d));
    else
      t.value = Value::real(d);
    return t;
  }

  Token hexNumber() {
    pos_ += 2;
    size_t start = pos_;
    while (std::isxdigit(static_cast<unsigned char>(peek()))) ++pos_;
    if (pos_ == start || pos_ - start > 8) fail("Invalid number");
    if (peek() == '&') ++pos_;
    uint32_t n = static_cast<uint32_t>(std::strtoul(std::string(text_.substr(start, pos_ - start)).c_str(), nullptr, 16));
    Token t = make(Tok::Number, "&h");
    t.value = Value::integer(static_cast<int32_t>(n));
    return t;
  }

  const std::string* placeholderAt() const {
    for (const std::string& p : placeholders_)
      if (!p.empty() && text_.substr(pos_, p.size()) == p) return &p;
    return nullptr;
  }

  Token stringLiteral() {
    ++pos_;
    std::string s;
    std::vector<std::pair<std::string, bool>> pieces;
    while (true) {
      char c = peek();
      if (pos_ >= text_.size() || c == '\r' || c == '\n') fail("Unterminated string constant");
      if (const std::string* p = placeholderAt()) {
        pieces.emplace_back(std::move(s), false);
        s.clear();
        pieces.emplace_back(*p, true);
        pos_ += p->size();
        continue;
      }
      ++pos_;
      if (c == '"') {
        if (peek() == '"') {
          s += '"';
          ++pos_;
          continue;
        }
        break;
      }
      s += c;
    }
    Token t = make(Tok::String);
    if (!pieces.empty()) {
      pieces.emplace_back(std::move(s), false);
      t.pieces = std::move(pieces);
      return t;
    }
    t.value = Value::text(std::move(s));
    return t;
  }

  std::string_view text_;
  const std::vector<std::string>& placeholders_;
  size_t pos_ = 0;
  int line_ = 1;
};

// ---------------------------------------------------------------- parser

constexpr int kMaxNesting = 100;

class Parser {
 public:
  Parser(std::vector<Token> tokens, Program& program) : tokens_(std::move(tokens)), program_(program) {}

  void run() {
    while (true) {
      skipSeparators();
      if (at(Tok::End)) break;
      std::string word = isIdent() ? cur().text : "";
      if (word == "public" || word == "private") {
        if (peekIdent(1, "function") || peekIdent(1, "sub")) {
          advance();
          word = cur().text;
        } else {
          advance();
          program_.moduleCode.push_back(parseDimNames(cur().line));
          endStatement();
          continue;
        }
      }
      if (word == "function" || word == "sub") {
        parseProcedure();
        continue;
      }
      program_.moduleCode.push_back(parseStatement());
      endStatement();
    }
  }

  // Names each call resolves to, checked once every procedure is known.
  struct CallSite {
    int line;
    std::string name;
    std::string original;
    size_t argCount;
  };
  std::vector<CallSite> calls;
  // Variables assigned or declared, with the procedure they appear in, so
  // that none takes a procedure's name.
  struct NameUse {
    int line;
    std::string name;
    std::string procedure;
  };
  std::vector<NameUse> variables;

 private:
  [[noreturn]] void fail(const std::string& message) { throw CompileFailure{cur().line, message}; }

  const Token& cur() const { return tokens_[pos_]; }
  const Token& ahead(size_t n) const { return tokens_[std::min(pos_ + n, tokens_.size() - 1)]; }
  bool at(Tok kind) const { return cur().kind == kind; }
  bool isIdent(const char* word = nullptr) const {
    return cur().kind == Tok::Ident && (word == nullptr || cur().text == word);
  }
  bool peekIdent(size_t n, const char* word) const {
    return ahead(n).kind == Tok::Ident && ahead(n).text == word;
  }
  bool isSymbol(const char* s) const { return cur().kind == Tok::Symbol && cur().text == s; }
  void advance() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }
  void expectSymbol(const char* s) {
    if (!isSymbol(s)) fail(std::string("Expected '") + s + "'");
    advance();
  }
  void expectWord(const char* w, const char* message) {
    if (!isIdent(w)) fail(message);
    advance();
  }
  void skipSeparators() {
    while (at(Tok::Newline) || at(Tok::Colon)) advance();
  }
  bool atStatementEnd() const {
    return at(Tok::Newline) || at(Tok::Colon) || at(Tok::End) || isIdent("else");
  }
  void endStatement() {
    if (cur().kind == Tok::Symbol && cur().text == ".") fail("Object member access is not allowed");
    if (!(at(Tok::Newline) || at(Tok::Colon) || at(Tok::End))) fail("Expected end of statement");
  }

  void refuse(const Token& t) {
    if (t.text == "createobject" || t.text == "getobject")
      throw CompileFailure{t.line, "Objects are not allowed: '" + t.original + "'"};
    if (t.text == "eval" || t.text == "execute" || t.text == "executeglobal" || t.text == "getref")
      throw CompileFailure{t.line, "Dynamic code is not allowed: '" + t.original + "'"};
    throw CompileFailure{t.line, "'" + t.original + "' is not supported"};
  }

  std::string takeName(const char* what) {
    if (!isIdent()) fail(std::string("Expected ") + what);
    const Token& t = cur();
    if (kRefused.count(t.text)) refuse(t);
    if (kKeywords.count(t.text) || findBuiltin(t.text)) fail("'" + t.original + "' cannot be used as a name");
    std::string name = t.text;
    advance();
    return name;
  }

  void parseProcedure() {
    Procedure proc;
    proc.isFunction = cur().text == "function";
    proc.line = cur().line;
    advance();
    proc.name = takeName(proc.isFunction ? "function name" : "sub name");
    if (program_.procedures.count(proc.name)) throw CompileFailure{proc.line, "Name redefined: '" + proc.name + "'"};
    if (isSymbol("(")) {
      advance();
      if (!isSymbol(")")) {
        while (true) {
          Param p;
          if (isIdent("byval")) {
            p.byRef = false;
            advance();
          } else if (isIdent("byref")) {
            advance();
          }
          p.name = takeName("parameter name");
          for (const Param& other : proc.params)
            if (other.name == p.name) fail("Name redefined: '" + p.name + "'");
          proc.params.push_back(p);
          if (isSymbol(",")) {
            advance();
            continue;
          }
          break;
        }
      }
      expectSymbol(")");
    }
    endStatement();
    inFunction_ = proc.isFunction ? 1 : 2;
    currentProcedure_ = proc.isFunction ? proc.name : "";
    proc.body = parseBlock([&] { return isIdent("end"); }, 0);
    expectWord("end", "Expected 'End'");
    expectWord(proc.isFunction ? "function" : "sub", proc.isFunction ? "Expected 'Function'" : "Expected 'Sub'");
    endStatement();
    inFunction_ = 0;
    currentProcedure_.clear();
    std::string name = proc.name;
    program_.procedures.emplace(name, std::move(proc));
  }

  template <typename Stop>
  Block parseBlock(Stop stop, int depth) {
    Block block;
    while (true) {
      skipSeparators();
      if (at(Tok::End)) fail("Unexpected end of script");
      if (stop()) return block;
      if (isIdent("function") || isIdent("sub") || isIdent("public") || isIdent("private"))
        fail("Procedures cannot be nested");
      block.push_back(parseStatement(depth));
      endStatement();
    }
  }

  StmtPtr parseDimNames(int line) {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = Stmt::Kind::Dim;
    stmt->line = line;
    while (true) {
      stmt->names.push_back(takeName("variable name"));
      variables.push_back({line, stmt->names.back(), currentProcedure_});
      if (isSymbol("(")) fail("Arrays are not supported");
      if (!isSymbol(",")) break;
      advance();
    }
    return stmt;
  }

  StmtPtr parseStatement(int depth = 0) {
    if (depth > kMaxNesting) fail("Statements nested too deeply");
    int line = cur().line;
    if (cur().kind != Tok::Ident) fail("Expected statement");
    const Token& t = cur();
    if (kRefused.count(t.text)) refuse(t);
    if (t.text == "dim") {
      advance();
      return parseDimNames(line);
    }
    if (t.text == "if") return parseIf(depth);
    if (t.text == "exit") {
      advance();
      auto stmt = std::make_unique<Stmt>();
      stmt->kind = Stmt::Kind::ExitProc;
      stmt->line = line;
      if (isIdent("function")) {
        if (inFunction_ != 1) fail("Invalid 'Exit Function'");
      } else if (isIdent("sub")) {
        if (inFunction_ != 2) fail("Invalid 'Exit Sub'");
      } else {
        fail("Expected 'Function' or 'Sub'");
      }
      advance();
      return stmt;
    }
    if (t.text == "on") {
      advance();
      expectWord("error", "Expected 'Error'");
      auto stmt = std::make_unique<Stmt>();
      stmt->line = line;
      if (isIdent("resume")) {
        advance();
        expectWord("next", "Expected 'Next'");
        stmt->kind = Stmt::Kind::ResumeNext;
      } else if (cur().kind == Tok::Ident && cur().text == "goto") {
        advance();
        if (!(cur().kind == Tok::Number && cur().value.type() == Value::Type::Long && cur().value.asLong() == 0))
          fail("Only 'On Error GoTo 0' is supported");
        advance();
        stmt->kind = Stmt::Kind::GotoZero;
      } else {
        fail("Expected 'Resume Next' or 'GoTo 0'");
      }
      return stmt;
    }
    if (t.text == "call") {
      advance();
      auto stmt = std::make_unique<Stmt>();
      stmt->kind = Stmt::Kind::Call;
      stmt->line = line;
      const Token& nameToken = cur();
      if (nameToken.kind == Tok::Ident && kRefused.count(nameToken.text)) refuse(nameToken);
      if (nameToken.kind != Tok::Ident || kKeywords.count(nameToken.text)) fail("Expected procedure name");
      stmt->name = nameToken.text;
      std::string original = nameToken.original;
      advance();
      if (isSymbol("(")) {
        advance();
        if (!isSymbol(")")) stmt->args = parseArgs(depth);
        expectSymbol(")");
      }
      calls.push_back({line, stmt->name, original, stmt->args.size()});
      return stmt;
    }
    if (kKeywords.count(t.text)) fail("Unexpected '" + t.original + "'");
    // An assignment or a call without Call.
    std::string name = t.text;
    std::string original = t.original;
    advance();
    if (isSymbol(".")) fail("Object member access is not allowed");
    if (isSymbol("=")) {
      advance();
      if (findBuiltin(name)) throw CompileFailure{line, "Illegal assignment: '" + original + "'"};
      auto stmt = std::make_unique<Stmt>();
      stmt->kind = Stmt::Kind::Assign;
      stmt->line = line;
      stmt->name = name;
      stmt->value = parseExpr(depth);
      variables.push_back({line, name, currentProcedure_});
      return stmt;
    }
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = Stmt::Kind::Call;
    stmt->line = line;
    stmt->name = name;
    if (!atStatementEnd()) stmt->args = parseArgs(depth);
    calls.push_back({line, name, original, stmt->args.size()});
    return stmt;
  }

  StmtPtr parseIf(int depth) {
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = Stmt::Kind::If;
    stmt->line = cur().line;
    advance();
    ExprPtr cond = parseExpr(depth);
    expectWord("then", "Expected 'Then'");
    if (!at(Tok::Newline) && !at(Tok::End)) {
      // Single-line form: statements joined by colons, an optional Else.
      Block thenBlock = parseLineStatements(depth);
      stmt->branches.emplace_back(std::move(cond), std::move(thenBlock));
      if (isIdent("else")) {
        advance();
        stmt->hasElse = true;
        stmt->elseBlock = parseLineStatements(depth);
      }
      if (isIdent("end") && peekIdent(1, "if")) {
        advance();
        advance();
      }
      return stmt;
    }
    auto stop = [&] { return isIdent("elseif") || isIdent("else") || isIdent("end"); };
    Block thenBlock = parseBlock(stop, depth + 1);
    stmt->branches.emplace_back(std::move(cond), std::move(thenBlock));
    while (isIdent("elseif")) {
      advance();
      ExprPtr c = parseExpr(depth);
      expectWord("then", "Expected 'Then'");
      endStatement();
      Block b = parseBlock(stop, depth + 1);
      stmt->branches.emplace_back(std::move(c), std::move(b));
    }
    if (isIdent("else")) {
      advance();
      stmt->hasElse = true;
      endStatement();
      stmt->elseBlock = parseBlock([&] { return isIdent("end") || isIdent("elseif") || isIdent("else"); }, depth + 1);
      if (isIdent("elseif") || isIdent("else")) fail("Expected 'End If'");
    }
    expectWord("end", "Expected 'End If'");
    expectWord("if", "Expected 'If'");
    return stmt;
  }

  Block parseLineStatements(int depth) {
    Block block;
    while (true) {
      if (at(Tok::Newline) || at(Tok::End) || isIdent("else")) break;
      if (at(Tok::Colon)) {
        advance();
        continue;
      }
      if (isIdent("end") && peekIdent(1, "if")) break;
      block.push_back(parseStatement(depth + 1));
      if (!(at(Tok::Colon) || at(Tok::Newline) || at(Tok::End) || isIdent("else") ||
            (isIdent("end") && peekIdent(1, "if"))))
        endStatement();
    }
    if (block.empty()) fail("Expected statement");
    return block;
  }

  std::vector<ExprPtr> parseArgs(int depth) {
    std::vector<ExprPtr> args;
    while (true) {
      args.push_back(parseExpr(depth));
      if (!isSymbol(",")) break;
      advance();
    }
    return args;
  }

  // Lowest to highest: Xor, Or, And, Not, comparisons, &, + -, Mod, \, * /, unary -.
  ExprPtr parseExpr(int depth) {
    if (depth > kMaxNesting) fail("Expression nested too deeply");
    return parseXor(depth + 1);
  }

  ExprPtr binary(Op op, ExprPtr l, ExprPtr r, int line) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Binary;
    e->op = op;
    e->left = std::move(l);
    e->right = std::move(r);
    e->line = line;
    return e;
  }
  ExprPtr unary(Op op, ExprPtr operand, int line) {
    auto e = std::make_unique<Expr>();
    e->kind = Expr::Kind::Unary;
    e->op = op;
    e->left = std::move(operand);
    e->line = line;
    return e;
  }

  ExprPtr parseXor(int d) {
    ExprPtr l = parseOr(d);
    while (isIdent("xor")) {
      int line = cur().line;
      advance();
      l = binary(Op::Xor, std::move(l), parseOr(d), line);
    }
    return l;
  }
  ExprPtr parseOr(int d) {
    ExprPtr l = parseAnd(d);
    while (isIdent("or")) {
      int line = cur().line;
      advance();
      l = binary(Op::Or, std::move(l), parseAnd(d), line);
    }
    return l;
  }
  ExprPtr parseAnd(int d) {
    ExprPtr l = parseNot(d);
    while (isIdent("and")) {
      int line = cur().line;
      advance();
      l = binary(Op::And, std::move(l), parseNot(d), line);
    }
    return l;
  }
  ExprPtr parseNot(int d) {
    if (isIdent("not")) {
      int line = cur().line;
      advance();
      if (d > kMaxNesting) fail("Expression nested too deeply");
      return unary(Op::Not, parseNot(d + 1), line);
    }
    return parseCompare(d);
  }
  ExprPtr parseCompare(int d) {
    ExprPtr l = parseConcat(d);
    while (true) {
      Op op;
      if (isSymbol("=")) op = Op::Eq;
      else if (isSymbol("<>")) op = Op::Ne;
      else if (isSymbol("<")) op = Op::Lt;
      else if (isSymbol(">")) op = Op::Gt;
      else if (isSymbol("<=")) op = Op::Le;
      else if (isSymbol(">=")) op = Op::Ge;
      else if (isIdent("is")) fail("'Is' is not supported");
      else return l;
      int line = cur().line;
      advance();
      l = binary(op, std::move(l), parseConcat(d), line);
    }
  }
  ExprPtr parseConcat(int d) {
    ExprPtr l = parseAdd(d);
    while (isSymbol("&")) {
      int line = cur().line;
      advance();
      l = binary(Op::Concat, std::move(l), parseAdd(d), line);
    }
    return l;
  }
  ExprPtr parseAdd(int d) {
    ExprPtr l = parseMod(d);
    while (isSymbol("+") || isSymbol("-")) {
      Op op = isSymbol("+") ? Op::Add : Op::Sub;
      int line = cur().line;
      advance();
      l = binary(op, std::move(l), parseMod(d), line);
    }
    return l;
  }
  ExprPtr parseMod(int d) {
    ExprPtr l = parseIntDiv(d);
    while (isIdent("mod")) {
      int line = cur().line;
      advance();
      l = binary(Op::Mod, std::move(l), parseIntDiv(d), line);
    }
    return l;
  }
  ExprPtr parseIntDiv(int d) {
    ExprPtr l = parseMul(d);
    while (isSymbol("\\")) {
      int line = cur().line;
      advance();
      l = binary(Op::IntDiv, std::move(l), parseMul(d), line);
    }
    return l;
  }
  ExprPtr parseMul(int d) {
    ExprPtr l = parseUnary(d);
    while (isSymbol("*") || isSymbol("/")) {
      Op op = isSymbol("*") ? Op::Mul : Op::Div;
      int line = cur().line;
      advance();
      l = binary(op, std::move(l), parseUnary(d), line);
    }
    return l;
  }
  ExprPtr parseUnary(int d) {
    if (d > kMaxNesting) fail("Expression nested too deeply");
    if (isSymbol("-")) {
      int line = cur().line;
      advance();
      return unary(Op::Neg, parseUnary(d + 1), line);
    }
    if (isSymbol("+")) {
      advance();
      return parseUnary(d + 1);
    }
    return parsePrimary(d);
  }

  ExprPtr parsePrimary(int d) {
    const Token& t = cur();
    auto e = std::make_unique<Expr>();
    e->line = t.line;
    if (t.kind == Tok::String && !t.pieces.empty()) {
      e->kind = Expr::Kind::Template;
      e->pieces = t.pieces;
      advance();
      return e;
    }
    if (t.kind == Tok::Number || t.kind == Tok::String) {
      e->kind = Expr::Kind::Literal;
      e->literal = t.value;
      advance();
      return e;
    }
    if (t.kind == Tok::Symbol && t.text == "(") {
      advance();
      ExprPtr inner = parseExpr(d + 1);
      expectSymbol(")");
      return unary(Op::Paren, std::move(inner), e->line);
    }
    if (t.kind == Tok::Ident) {
      if (t.text == "true" || t.text == "false") {
        e->kind = Expr::Kind::Literal;
        e->literal = Value::boolean(t.text == "true");
        advance();
        return e;
      }
      if (t.text == "empty") {
        e->kind = Expr::Kind::Literal;
        advance();
        return e;
      }
      if (kRefused.count(t.text)) refuse(t);
      if (kKeywords.count(t.text)) fail("Unexpected '" + t.original + "'");
      e->name = t.text;
      std::string original = t.original;
      advance();
      if (isSymbol(".")) fail("Object member access is not allowed");
      if (isSymbol("(")) {
        advance();
        e->kind = Expr::Kind::Call;
        if (!isSymbol(")")) e->args = parseArgs(d + 1);
        expectSymbol(")");
        if (isSymbol(".")) fail("Object member access is not allowed");
        calls.push_back({e->line, e->name, original, e->args.size()});
      } else {
        e->kind = Expr::Kind::Name;
      }
      return e;
    }
    if (t.kind == Tok::Symbol && t.text == ".") fail("Object member access is not allowed");
    fail("Expected expression");
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  Program& program_;
  int inFunction_ = 0;  // 1 in a Function, 2 in a Sub
  std::string currentProcedure_;  // the Function being parsed, whose name takes its value
};

// ---------------------------------------------------------------- run time

struct RunError {
  int line;
  std::string message;
  bool fatal;  // limits: not resumable
};

struct Frame {
  std::unordered_map<std::string, Value> locals;
  const Procedure* procedure = nullptr;
  Value result;
  bool resumeNext = false;
  bool exiting = false;
};

[[noreturn]] void runError(int line, const std::string& message) { throw RunError{line, message, false}; }

// The number a string reads as, VBScript-style: blanks around, a sign,
// digits with an optional point and exponent, or &H hexadecimal.
bool parseNumber(const std::string& s, double& out) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  if (b == e) return false;
  std::string t = s.substr(b, e - b);
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'h' || t[1] == 'H')) {
    if (t.size() > 10) return false;
    for (size_t i = 2; i < t.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(t.c_str() + 2, nullptr, 16)));
    return true;
  }
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  bool digits = false;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, digits = true;
  }
  if (!digits) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool expDigits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, expDigits = true;
    if (!expDigits) return false;
  }
  if (i != t.size()) return false;
  out = std::strtod(t.c_str(), nullptr);
  return std::isfinite(out);
}

// Numeric form of a value for arithmetic: Empty is 0, a string must read as
// a number.
Value toNumber(const Value& v, int line) {
  switch (v.type()) {
    case Value::Type::Empty: return Value::integer(0);
    case Value::Type::Boolean: return Value::integer(v.asBool() ? -1 : 0);
    case Value::Type::Long:
    case Value::Type::Double: return v;
    case Value::Type::String: {
      double d;
      if (!parseNumber(v.asString(), d)) runError(line, "Type mismatch");
      return Value::real(d);
    }
  }
  return v;
}

Value fromDouble(double d, int line) {
  if (!std::isfinite(d)) runError(line, "Overflow");
  return Value::real(d);
}

// A Long result when it fits, else the Double (as VBScript widens).
Value longOrDouble(int64_t n) {
  if (n >= INT32_MIN && n <= INT32_MAX) return Value::integer(static_cast<int32_t>(n));
  return Value::real(static_cast<double>(n));
}

// Banker's rounding to a 32-bit integer, as CLng and the integer operators do.
int32_t roundToLong(double d, int line) {
  double r = std::nearbyint(d);  // default rounding mode: half to even
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) runError(line, "Overflow");
  return static_cast<int32_t>(r);
}

int32_t toLong(const Value& v, int line) {
  Value n = toNumber(v, line);
  if (n.type() == Value::Type::Long) return n.asLong();
  return roundToLong(n.asDouble(), line);
}

double toDouble(const Value& v, int line) { return toNumber(v, line).asDouble(); }

bool toBool(const Value& v, int line) {
  switch (v.type()) {
    case Value::Type::Empty: return false;
    case Value::Type::Boolean: return v.asBool();
    case Value::Type::Long: return v.asLong() != 0;
    case Value::Type::Double: return v.asDouble() != 0;
    case Value::Type::String: {
      std::string l = lower(v.asString());
      if (l == "true") return true;
      if (l == "false") return false;
      double d;
      if (!parseNumber(v.asString(), d)) runError(line, "Type mismatch");
      return d != 0;
    }
  }
  return false;
}

// Operand of And, Or, Xor and Not: a Boolean stays Boolean, anything else
// becomes a Long for the bitwise form.
struct LogicOperand {
  bool isBool;
  int32_t bits;
};
LogicOperand toLogic(const Value& v, int line) {
  if (v.type() == Value::Type::Boolean) return {true, v.asBool() ? -1 : 0};
  if (v.type() == Value::Type::String) {
    std::string l = lower(v.asString());
    if (l == "true" || l == "false") return {true, l == "true" ? -1 : 0};
  }
  return {false, toLong(v, line)};
}

int compareStrings(const std::string& a, const std::string& b, bool text) {
  if (!text) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  std::string la = lower(a), lb = lower(b);
  return la.compare(lb) < 0 ? -1 : (la == lb ? 0 : 1);
}

int compareNumbers(const Value& a, const Value& b, int line) {
  Value x = toNumber(a, line), y = toNumber(b, line);
  if (x.type() == Value::Type::Long && y.type() == Value::Type::Long)
    return x.asLong() < y.asLong() ? -1 : (x.asLong() == y.asLong() ? 0 : 1);
  double p = x.asDouble(), q = y.asDouble();
  return p < q ? -1 : (p == q ? 0 : 1);
}

// VBScript's comparison: numbers numerically, strings binary, Empty as 0 or
// "". A number and a string: a literal on one side converts the other side
// to its type; between two variables the number is the smaller.
int compareValues(const Value& a, bool aLiteral, const Value& b, bool bLiteral, int line) {
  bool aStr = a.type() == Value::Type::String, bStr = b.type() == Value::Type::String;
  if (a.isEmpty() && b.isEmpty()) return 0;
  if (aStr && bStr) return compareStrings(a.asString(), b.asString(), false);
  if (a.isEmpty()) return bStr ? compareStrings("", b.asString(), false) : compareNumbers(a, b, line);
  if (b.isEmpty()) return aStr ? compareStrings(a.asString(), "", false) : compareNumbers(a, b, line);
  if (!aStr && !bStr) return compareNumbers(a, b, line);
  const Value& str = aStr ? a : b;
  const Value& num = aStr ? b : a;
  bool strLiteral = aStr ? aLiteral : bLiteral;
  bool numLiteral = aStr ? bLiteral : aLiteral;
  int sign = aStr ? 1 : -1;  // result as seen from a
  if (numLiteral && !strLiteral) {
    return sign * compareNumbers(str, num, line);
  }
  if (strLiteral && !numLiteral) {
    return sign * compareStrings(str.asString(), num.toText(), false);
  }
  return sign;  // the string is the greater
}

std::string toText(const Value& v) { return v.toText(); }

bool isLiteral(const Expr& e) {
  if (e.kind == Expr::Kind::Literal || e.kind == Expr::Kind::Template) return true;
  if (e.kind == Expr::Kind::Unary && (e.op == Op::Paren || e.op == Op::Neg)) return isLiteral(*e.left);
  return false;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Position (0-based) of needle in hay from start, or npos; text compare
// ignores ASCII case.
size_t findText(const std::string& hay, const std::string& needle, size_t start, bool text) {
  if (!text) return hay.find(needle, start);
  return lower(hay).find(lower(needle), start);
}
size_t rfindText(const std::string& hay, const std::string& needle, size_t start, bool text) {
  if (!text) return hay.rfind(needle, start);
  return lower(hay).rfind(lower(needle), start);
}

// A text no script needs to pass, so that doubling a text in a recursion
// cannot take all memory before the step budget ends it.
constexpr size_t kMaxText = 16 * 1024 * 1024;

bool compareMode(const Value& v, int line) {
  int32_t mode = toLong(v, line);
  if (mode != 0 && mode != 1) runError(line, "Invalid procedure call or argument");
  return mode == 1;
}

Value callBuiltin(const std::string& name, const std::vector<Value>& a, int line) {
  auto invalid = [&]() -> Value { runError(line, "Invalid procedure call or argument"); };
  if (name == "lcase") return a[0].isEmpty() ? Value::text("") : Value::text(lower(toText(a[0])));
  if (name == "ucase") return Value::text(upper(toText(a[0])));
  if (name == "len") return Value::integer(static_cast<int32_t>(toText(a[0]).size()));
  if (name == "trim" || name == "ltrim" || name == "rtrim") {
    std::string s = toText(a[0]);
    size_t b = 0, e = s.size();
    if (name != "rtrim")
      while (b < e && s[b] == ' ') ++b;
    if (name != "ltrim")
      while (e > b && s[e - 1] == ' ') --e;
    return Value::text(s.substr(b, e - b));
  }
  if (name == "left" || name == "right") {
    std::string s = toText(a[0]);
    int32_t n = toLong(a[1], line);
    if (n < 0) invalid();
    size_t count = std::min<size_t>(static_cast<size_t>(n), s.size());
    return Value::text(name == "left" ? s.substr(0, count) : s.substr(s.size() - count));
  }
  if (name == "mid") {
    std::string s = toText(a[0]);
    int32_t start = toLong(a[1], line);
    if (start < 1) invalid();
    size_t from = static_cast<size_t>(start - 1);
    if (from >= s.size()) return Value::text("");
    size_t count = std::string::npos;
    if (a.size() > 2) {
      int32_t n = toLong(a[2], line);
      if (n < 0) invalid();
      count = static_cast<size_t>(n);
    }
    return Value::text(s.substr(from, count));
  }
  if (name == "instr") {
    size_t i = 0;
    int32_t start = 1;
    bool text = false;
    if (a.size() >= 3) {
      start = toLong(a[0], line);
      if (start < 1) invalid();
      i = 1;
      if (a.size() == 4) text = compareMode(a[3], line);
    }
    std::string hay = toText(a[i]), needle = toText(a[i + 1]);
    if (hay.empty()) return Value::integer(0);
    if (needle.empty()) return Value::integer(static_cast<size_t>(start) <= hay.size() + 1 ? start : 0);
    if (static_cast<size_t>(start) > hay.size()) return Value::integer(0);
    size_t pos = findText(hay, needle, static_cast<size_t>(start - 1), text);
    return Value::integer(pos == std::string::npos ? 0 : static_cast<int32_t>(pos + 1));
  }
  if (name == "instrrev") {
    std::string hay = toText(a[0]), needle = toText(a[1]);
    int32_t start = a.size() > 2 ? toLong(a[2], line) : -1;
    bool text = a.size() > 3 ? compareMode(a[3], line) : false;
    if (start == 0 || start < -1) invalid();
    if (start == -1) start = static_cast<int32_t>(hay.size());
    if (static_cast<size_t>(start) > hay.size()) return Value::integer(0);
    if (needle.empty()) return Value::integer(start);
    if (needle.size() > static_cast<size_t>(start)) return Value::integer(0);
    size_t pos = rfindText(hay.substr(0, static_cast<size_t>(start)), needle, std::string::npos, text);
    return Value::integer(pos == std::string::npos ? 0 : static_cast<int32_t>(pos + 1));
  }
  if (name == "replace") {
    std::string s = toText(a[0]), find = toText(a[1]), with = toText(a[2]);
    int32_t start = a.size() > 3 ? toLong(a[3], line) : 1;
    int32_t count = a.size() > 4 ? toLong(a[4], line) : -1;
    bool text = a.size() > 5 ? compareMode(a[5], line) : false;
    if (start < 1 || count < -1) invalid();
    // The result begins at start: the part before it is dropped.
    if (static_cast<size_t>(start) > s.size()) return Value::text("");
    s = s.substr(static_cast<size_t>(start - 1));
    if (find.empty() || count == 0) return Value::text(s);
    std::string out;
    size_t pos = 0;
    int32_t done = 0;
    while (count == -1 || done < count) {
      size_t hit = findText(s, find, pos, text);
      if (hit == std::string::npos) break;
      out.append(s, pos, hit - pos);
      out += with;
      if (out.size() > kMaxText) runError(line, "Out of string space");
      pos = hit + find.size();
      ++done;
    }
    out.append(s, pos, std::string::npos);
    return Value::text(out);
  }
  if (name == "cint") {
    Value n = toNumber(a[0], line);
    double d = n.asDouble();
    double r = std::nearbyint(d);
    if (!(r >= -32768 && r <= 32767)) runError(line, "Overflow");
    return Value::integer(static_cast<int32_t>(r));
  }
  if (name == "clng") return Value::integer(toLong(a[0], line));
  if (name == "cdbl") return Value::real(toDouble(a[0], line));
  if (name == "cstr") return Value::text(toText(a[0]));
  if (name == "cbool") return Value::boolean(toBool(a[0], line));
  if (name == "isnumeric") {
    const Value& v = a[0];
    if (v.type() != Value::Type::String) return Value::boolean(true);
    double d;
    return Value::boolean(parseNumber(v.asString(), d));
  }
  if (name == "isempty") return Value::boolean(a[0].isEmpty());
  if (name == "abs" || name == "int") {
    if (a[0].isEmpty()) return Value::integer(0);
    Value n = toNumber(a[0], line);
    if (n.type() == Value::Type::Long) {
      if (name == "int") return n;
      return longOrDouble(std::llabs(static_cast<int64_t>(n.asLong())));
    }
    return Value::real(name == "abs" ? std::fabs(n.asDouble()) : std::floor(n.asDouble()));
  }
  runError(line, "Unknown function");
}

Value joined(const std::string& a, const std::string& b, int line) {
  if (a.size() + b.size() > kMaxText) runError(line, "Out of string space");
  return Value::text(a + b);
}

Value arithmetic(Op op, const Value& a, const Value& b, int line) {
  if (op == Op::Concat) return joined(toText(a), toText(b), line);
  if (op == Op::Add) {
    bool aStr = a.type() == Value::Type::String, bStr = b.type() == Value::Type::String;
    if (aStr && bStr) return joined(a.asString(), b.asString(), line);
    if ((aStr && b.isEmpty()) || (bStr && a.isEmpty())) return Value::text(aStr ? a.asString() : b.asString());
  }
  if (op == Op::IntDiv || op == Op::Mod) {
    int64_t x = toLong(a, line), y = toLong(b, line);
    if (y == 0) runError(line, "Division by zero");
    return longOrDouble(op == Op::IntDiv ? x / y : x % y);
  }
  Value x = toNumber(a, line), y = toNumber(b, line);
  if (op == Op::Div) {
    if (y.asDouble() == 0) runError(line, "Division by zero");
    return fromDouble(x.asDouble() / y.asDouble(), line);
  }
  bool integral = x.type() == Value::Type::Long && y.type() == Value::Type::Long;
  if (integral) {
    int64_t p = x.asLong(), q = y.asLong();
    if (op == Op::Add) return longOrDouble(p + q);
    if (op == Op::Sub) return longOrDouble(p - q);
    return longOrDouble(p * q);
  }
  double p = x.asDouble(), q = y.asDouble();
  if (op == Op::Add) return fromDouble(p + q, line);
  if (op == Op::Sub) return fromDouble(p - q, line);
  return fromDouble(p * q, line);
}

}  // namespace

// ---------------------------------------------------------------- script

struct Script::Runtime {
  std::shared_ptr<const Program> program;
  Limits limits;
  std::unordered_map<std::string, Value> globals;
  std::unordered_map<std::string, std::string> placeholders;
  bool started = false;
  int64_t steps = 0;
  int depth = 0;
  Frame moduleFrame;  // the globals' frame while the script-level code runs

  void step(int line) {
    if (++steps > limits.maxSteps) throw RunError{line, "Step budget exceeded", true};
  }

  Value* findVariable(Frame& frame, const std::string& name) {
    if (frame.procedure != nullptr) {
      auto it = frame.locals.find(name);
      if (it != frame.locals.end()) return &it->second;
    }
    auto g = globals.find(name);
    return g == globals.end() ? nullptr : &g->second;
  }

  void assign(Frame& frame, const std::string& name, Value value) {
    if (frame.procedure != nullptr) {
      if (frame.procedure->isFunction && name == frame.procedure->name) {
        frame.result = std::move(value);
        return;
      }
      auto it = frame.locals.find(name);
      if (it != frame.locals.end()) {
        it->second = std::move(value);
        return;
      }
      auto g = globals.find(name);
      if (g != globals.end()) {
        g->second = std::move(value);
        return;
      }
      frame.locals[name] = std::move(value);
      return;
    }
    globals[name] = std::move(value);
  }

  Value eval(Frame& frame, const Expr& e) {
    switch (e.kind) {
      case Expr::Kind::Literal: return e.literal;
      case Expr::Kind::Template: {
        std::string joined;
        for (const auto& [text, isPlaceholder] : e.pieces) {
          if (!isPlaceholder) {
            joined += text;
            continue;
          }
          auto it = placeholders.find(text);
          if (it != placeholders.end()) joined += it->second;
        }
        return Value::text(std::move(joined));
      }
      case Expr::Kind::Name: {
        // Inside a Function its own name is its value so far.
        if (frame.procedure != nullptr && frame.procedure->isFunction && e.name == frame.procedure->name)
          return frame.result;
        Value* v = findVariable(frame, e.name);
        if (v != nullptr) return *v;
        auto p = program->procedures.find(e.name);
        if (p != program->procedures.end()) return invoke(frame, p->second, {}, e.line);
        return Value();  // an undeclared variable reads as Empty
      }
      case Expr::Kind::Call: {
        if (const Builtin* b = findBuiltin(e.name)) {
          std::vector<Value> args;
          for (const ExprPtr& a : e.args) args.push_back(eval(frame, *a));
          step(e.line);
          (void)b;
          return callBuiltin(e.name, args, e.line);
        }
        auto p = program->procedures.find(e.name);
        if (p == program->procedures.end()) runError(e.line, "Type mismatch: '" + e.name + "'");
        return invoke(frame, p->second, e.args, e.line);
      }
      case Expr::Kind::Unary: {
        Value v = eval(frame, *e.left);
        if (e.op == Op::Paren) return v;
        if (e.op == Op::Neg) {
          if (v.isEmpty()) return Value::integer(0);
          Value n = toNumber(v, e.line);
          if (n.type() == Value::Type::Long) return longOrDouble(-static_cast<int64_t>(n.asLong()));
          return Value::real(-n.asDouble());
        }
        LogicOperand o = toLogic(v, e.line);
        return o.isBool ? Value::boolean(o.bits == 0) : Value::integer(~o.bits);
      }
      case Expr::Kind::Binary: {
        Value a = eval(frame, *e.left);
        Value b = eval(frame, *e.right);
        switch (e.op) {
          case Op::Eq: case Op::Ne: case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: {
            int c = compareValues(a, isLiteral(*e.left), b, isLiteral(*e.right), e.line);
            bool r = e.op == Op::Eq ? c == 0 : e.op == Op::Ne ? c != 0 : e.op == Op::Lt ? c < 0
                   : e.op == Op::Gt ? c > 0 : e.op == Op::Le ? c <= 0 : c >= 0;
            return Value::boolean(r);
          }
          case Op::And: case Op::Or: case Op::Xor: {
            LogicOperand x = toLogic(a, e.line), y = toLogic(b, e.line);
            int32_t r = e.op == Op::And ? (x.bits & y.bits) : e.op == Op::Or ? (x.bits | y.bits) : (x.bits ^ y.bits);
            if (x.isBool && y.isBool) return Value::boolean(r != 0);
            return Value::integer(r);
          }
          default: return arithmetic(e.op, a, b, e.line);
        }
      }
    }
    return Value();
  }

  // Calls a procedure; arguments that are plain variables pass by
  // reference unless the parameter says ByVal.
  Value invoke(Frame& caller, const Procedure& proc, const std::vector<ExprPtr>& argExprs, int line) {
    if (argExprs.size() != proc.params.size()) runError(line, "Wrong number of arguments: '" + proc.name + "'");
    std::vector<Value> args;
    for (const ExprPtr& a : argExprs) args.push_back(eval(caller, *a));
    Frame frame;
    Value result = run(proc, args, frame, line);
    for (size_t i = 0; i < argExprs.size(); ++i) {
      const Expr& a = *argExprs[i];
      if (!proc.params[i].byRef || a.kind != Expr::Kind::Name) continue;
      if (findVariable(caller, a.name) == nullptr) continue;
      assign(caller, a.name, frame.locals[proc.params[i].name]);
    }
    return result;
  }

  Value run(const Procedure& proc, const std::vector<Value>& args, Frame& frame, int line) {
    step(line);
    if (depth >= limits.maxDepth) throw RunError{line, "Out of stack space", true};
    frame.procedure = &proc;
    for (size_t i = 0; i < proc.params.size(); ++i) frame.locals[proc.params[i].name] = args[i];
    ++depth;
    try {
      execBlock(frame, proc.body);
    } catch (...) {
      --depth;
      throw;
    }
    --depth;
    return frame.result;
  }

  void execBlock(Frame& frame, const Block& block) {
    for (const StmtPtr& s : block) {
      if (frame.exiting) return;
      try {
        exec(frame, *s);
      } catch (RunError& error) {
        if (error.fatal || !frame.resumeNext) throw;
      }
    }
  }

  void exec(Frame& frame, const Stmt& s) {
    step(s.line);
    switch (s.kind) {
      case Stmt::Kind::Dim:
        for (const std::string& name : s.names) {
          if (frame.procedure != nullptr) {
            if (frame.procedure->isFunction && name == frame.procedure->name)
              runError(s.line, "Name redefined: '" + name + "'");
            frame.locals.try_emplace(name);
          } else {
            globals.try_emplace(name);
          }
        }
        return;
      case Stmt::Kind::Assign: assign(frame, s.name, eval(frame, *s.value)); return;
      case Stmt::Kind::Call: {
        if (findBuiltin(s.name)) {
          std::vector<Value> args;
          for (const ExprPtr& a : s.args) args.push_back(eval(frame, *a));
          callBuiltin(s.name, args, s.line);
          return;
        }
        auto p = program->procedures.find(s.name);
        if (p == program->procedures.end()) runError(s.line, "Type mismatch: '" + s.name + "'");
        invoke(frame, p->second, s.args, s.line);
        return;
      }
      case Stmt::Kind::If: {
        for (const auto& [cond, body] : s.branches) {
          bool taken;
          try {
            taken = toBool(eval(frame, *cond), s.line);
          } catch (RunError& error) {
            // Resumed past a failed condition, execution goes on with the
            // statement after it: the first of the branch.
            if (error.fatal || !frame.resumeNext) throw;
            taken = true;
          }
          if (taken) {
            execBlock(frame, body);
            return;
          }
        }
        if (s.hasElse) execBlock(frame, s.elseBlock);
        return;
      }
      case Stmt::Kind::ExitProc: frame.exiting = true; return;
      case Stmt::Kind::ResumeNext: frame.resumeNext = true; return;
      case Stmt::Kind::GotoZero: frame.resumeNext = false; return;
    }
  }
};

std::unique_ptr<Script> Script::compile(std::string_view text, std::vector<ScriptError>& errors, Limits limits,
                                       const std::vector<std::string>& placeholders) {
  errors.clear();
  auto program = std::make_shared<Program>();
  try {
    Parser parser(Lexer(text, placeholders).run(), *program);
    parser.run();
    for (const auto& call : parser.calls) {
      if (const Builtin* b = findBuiltin(call.name)) {
        if (static_cast<int>(call.argCount) < b->minArgs || static_cast<int>(call.argCount) > b->maxArgs)
          throw CompileFailure{call.line, "Wrong number of arguments: '" + call.original + "'"};
        continue;
      }
      auto p = program->procedures.find(call.name);
      if (p == program->procedures.end())
        throw CompileFailure{call.line, "Unknown function or sub: '" + call.original + "'"};
      if (call.argCount != p->second.params.size())
        throw CompileFailure{call.line, "Wrong number of arguments: '" + call.original + "'"};
    }
    for (const auto& use : parser.variables) {
      if (program->procedures.count(use.name) && use.name != use.procedure)
        throw CompileFailure{use.line, "Illegal assignment: '" + use.name + "'"};
    }
  } catch (const CompileFailure& failure) {
    errors.push_back({failure.line, failure.message});
    return nullptr;
  }
  std::unique_ptr<Script> script(new Script());
  script->program_ = program;
  script->limits_ = limits;
  script->runtime_ = std::make_unique<Runtime>();
  script->runtime_->program = program;
  script->runtime_->limits = limits;
  return script;
}

Script::~Script() = default;

void Script::setValue(std::string_view name, Value value) { runtime_->globals[lower(name)] = std::move(value); }

void Script::setPlaceholder(std::string_view placeholder, std::string value) {
  runtime_->placeholders[std::string(placeholder)] = std::move(value);
}

bool Script::hasProcedure(std::string_view name) const { return program_->procedures.count(lower(name)) != 0; }

CallResult Script::call(std::string_view name, const std::vector<Value>& args) {
  CallResult result;
  Runtime& rt = *runtime_;
  rt.steps = 0;
  rt.depth = 0;
  try {
    if (!rt.started) {
      rt.started = true;
      rt.execBlock(rt.moduleFrame, program_->moduleCode);
    }
    auto p = program_->procedures.find(lower(name));
    if (p == program_->procedures.end()) {
      result.error = {0, "No function or sub named '" + std::string(name) + "'"};
      return result;
    }
    if (args.size() != p->second.params.size()) {
      result.error = {p->second.line, "Wrong number of arguments: '" + std::string(name) + "'"};
      return result;
    }
    Frame frame;
    result.value = rt.run(p->second, args, frame, p->second.line);
    result.ok = true;
  } catch (const RunError& error) {
    result.error = {error.line, error.message};
  }
  return result;
}

std::vector<ScriptError> checkScript(std::string_view text, const std::vector<std::string>& placeholders) {
  std::vector<ScriptError> errors;
  Script::compile(text, errors, {}, placeholders);
  return errors;
}

int32_t resultCode(const Value& value) {
  double d = 0;
  switch (value.type()) {
    case Value::Type::Empty: return 0;
    case Value::Type::Boolean: return value.asBool() ? -1 : 0;
    case Value::Type::Long: return static_cast<int16_t>(static_cast<uint16_t>(value.asLong() & 0xFFFF));
    case Value::Type::Double: d = value.asDouble(); break;
    case Value::Type::String:
      if (!parseNumber(value.asString(), d)) return 0;
      break;
  }
  double r = std::nearbyint(d);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(r) & 0xFFFF));
}

}  // namespace zv::script
