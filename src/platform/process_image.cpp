/*
 * Captures how this process was started: its resolved executable from /proc/self/exe and its
 * arguments from /proc/self/cmdline. exec can then replace the process with the same program,
 * putting the executable path back as argv[0].
 */
#include "platform/process_image.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vellora::platform {

ProcessImage ProcessImage::current() {
  ProcessImage image;
  char buf[PATH_MAX];
  // readlink writes no NUL, so only the n bytes it reports are kept; on failure executable stays
  // empty.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) image.executable.assign(buf, static_cast<size_t>(n));
  image.arguments = process_arguments();
  return image;
}

std::string ProcessImage::exec() const {
  std::string exe = executable;
  std::vector<std::string> args = arguments;
  std::vector<char*> argv;
  argv.push_back(exe.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(exe.c_str(), argv.data());
  return "failed to restart " + executable + ": " + std::strerror(errno);
}

std::vector<std::string> arguments_of_cmdline(std::string_view all) {
  std::vector<std::string> args;
  size_t i = 0;
  while (i < all.size()) {
    size_t j = all.find('\0', i);
    if (j == std::string_view::npos) j = all.size();
    args.emplace_back(all.substr(i, j - i));
    i = j + 1;
  }
  // For "prog\0-x\0f\0" the loop yields prog, -x and f, with no empty entry for the trailing NUL;
  // prog is then dropped here.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return arguments_of_cmdline(all);
}

}  // namespace vellora::platform
