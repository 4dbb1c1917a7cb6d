// Peak resident memory added while a piece of code runs, for the tests and benchmarks
// that bound what a command holds.
#pragma once

#include <malloc.h>

#include <fstream>
#include <functional>
#include <string>

namespace vellora::testing {

// A "Key:" figure of /proc/self/status, in kB (-1 when it is missing).
inline long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// Peak resident memory added while `f` runs, in MiB: freed heap is handed back and
// the high-water mark reset first, so earlier work does not hide the figure.
inline double peak_mib(const std::function<void()>& f) {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = status_kb("VmRSS:");
  f();
  return static_cast<double>(status_kb("VmHWM:") - before) / 1024.0;
}

}  // namespace vellora::testing
