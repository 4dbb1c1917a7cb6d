// Entry point. Until the window lands this only answers one command on the
// terminal, so the build has a program to start.
#include <cstdio>

#include "commands/dispatch.h"

int main() {
  auto reply = vellora::commands::dispatch("git_capabilities", "{}");
  std::printf("Vellora core is alive; the window is not built yet. %s\n", reply.json.c_str());
  return 0;
}
