// criteria-script: tries criteria scripts from the command line.
//   criteria-script check FILE
//       prints each compile error as "FILE(LINE): message"; exit 1 on errors.
//   criteria-script run [--value NAME=TEXT]... [--placeholder TOKEN=TEXT]...
//                       FILE FUNCTION [ARG...]
//       binds each NAME to TEXT and fills each placeholder TOKEN (such as
//       %SUBJECT%) with TEXT, runs FUNCTION with the string arguments and
//       prints its value; exit 1 on a compile error, 2 on a run-time error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script/criteria_script.h"

namespace {

int usage() {
  std::cerr << "usage: criteria-script check FILE\n"
               "       criteria-script run [--value NAME=TEXT]... [--placeholder TOKEN=TEXT]...\n"
               "                           FILE FUNCTION [ARG...]\n";
  return 64;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

void printErrors(const std::string& path, const std::vector<zv::script::ScriptError>& errors) {
  for (const auto& e : errors) std::cout << path << "(" << e.line << "): " << e.message << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string mode = argv[1];
  std::vector<std::pair<std::string, std::string>> values, placeholderValues;
  std::vector<std::string> placeholders;
  int i = 2;
  if (mode == "run") {
    while (i + 1 < argc && (std::strcmp(argv[i], "--value") == 0 || std::strcmp(argv[i], "--placeholder") == 0)) {
      std::string binding = argv[i + 1];
      size_t eq = binding.find('=');
      if (eq == std::string::npos || eq == 0) return usage();
      if (argv[i][2] == 'v') {
        values.emplace_back(binding.substr(0, eq), binding.substr(eq + 1));
      } else {
        placeholders.push_back(binding.substr(0, eq));
        placeholderValues.emplace_back(binding.substr(0, eq), binding.substr(eq + 1));
      }
      i += 2;
    }
    if (argc - i < 2) return usage();
  } else if (mode != "check" || argc != 3) {
    return usage();
  }
  std::string path = argv[i++];
  std::string text;
  if (!readFile(path, text)) {
    std::cerr << "criteria-script: cannot read " << path << "\n";
    return 66;
  }
  std::vector<zv::script::ScriptError> errors;
  auto script = zv::script::Script::compile(text, errors, {}, placeholders);
  if (!script) {
    printErrors(path, errors);
    return 1;
  }
  if (mode == "check") {
    std::cout << path << ": no errors\n";
    return 0;
  }
  std::string function = argv[i++];
  std::vector<zv::script::Value> args;
  for (; i < argc; ++i) args.push_back(zv::script::Value::text(argv[i]));
  for (auto& [name, value] : values) script->setValue(name, zv::script::Value::text(value));
  for (auto& [token, value] : placeholderValues) script->setPlaceholder(token, value);
  zv::script::CallResult result = script->call(function, args);
  if (!result.ok) {
    std::cout << path << "(" << result.error.line << "): run-time error: " << result.error.message << "\n";
    return 2;
  }
  std::cout << result.value.toText() << "\n";
  return 0;
}
