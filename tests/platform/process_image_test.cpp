// The program as started, without a display: its arguments from the kernel's NUL-separated
// text, and starting an image again in place of a process.
#include "platform/process_image.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace vellora::platform;
using Args = std::vector<std::string>;

TEST(ProcessImage, ArgumentsLeaveOutTheProgramAndKeepEmptyOnes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view cmdline;
    Args args;
  } cases[] = {
      {""sv, {}},
      {"/usr/bin/vellora\0"sv, {}},
      {"/usr/bin/vellora\0notes.md\0"sv, {"notes.md"}},
      {"vellora\0a b\0\0--\0-x\0"sv, {"a b", "", "--", "-x"}},
      {"vellora\0last"sv, {"last"}},  // no final NUL
  };
  for (const auto& c : cases) EXPECT_EQ(arguments_of_cmdline(c.cmdline), c.args) << c.cmdline;
}

TEST(ProcessImage, CurrentIsThisProgramAndExecStartsTheImage) {
  auto self = ProcessImage::current();
  EXPECT_EQ(self.executable, std::filesystem::read_symlink("/proc/self/exe").string());

  auto status_of = [](const ProcessImage& image) {
    pid_t pid = fork();
    if (pid == 0) {
      image.exec();
      _exit(99);  // only when exec failed
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(status_of({"/bin/sh", {"-c", "exit \"$0\"", "7"}}), 7);
  const ProcessImage missing{"/nonexistent/vellora", {}};
  EXPECT_EQ(status_of(missing), 99);
  EXPECT_EQ(missing.exec(), "failed to restart /nonexistent/vellora: No such file or directory");
}
