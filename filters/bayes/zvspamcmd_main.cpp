// zvspamcmd: the spam training tool.
#include <cstdio>
#include <string>
#include <vector>

#include "filters/bayes/spam_command.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return zv::bayes::RunSpamCommand(arguments, [](std::string_view text) {
    fwrite(text.data(), 1, text.size(), stdout);
  });
}
