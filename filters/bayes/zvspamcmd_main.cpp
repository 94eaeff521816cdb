// zvspamcmd: the spam training tool.
#include <cstdio>
#include <string>
#include <vector>

#include "filters/bayes/spam_command.h"
#include "platform/privileges.h"

int main(int argc, char** argv) {
  if (!zv::privileges::startAsInstallationUser("zvspamcmd")) return 1;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return zv::bayes::RunSpamCommand(arguments, [](std::string_view text) {
    // fwrite takes the length from the view, because a string_view need not end in a zero byte and
    // may hold one.
    fwrite(text.data(), 1, text.size(), stdout);
  });
}
