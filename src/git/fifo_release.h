// Opening a FIFO for reading waits until something opens it for writing, which may never
// happen: a FIFO in a repository's tree or named by its configuration would hold the reader
// for good. A FifoReleaser looks, each time it is asked, at what one thread (of this process
// or of a child) waits in; once it has seen it wait in the same open() of a FIFO twice in a
// row, it opens that FIFO's writing end and closes it again, so the reader goes on and reads
// it as an empty file.
#pragma once

#include <sys/types.h>

#include <string>

namespace vellora::git {

class FifoReleaser {
 public:
  // The thread `tid` of process `pid` (the same number for a single-threaded child).
  FifoReleaser(pid_t pid, pid_t tid) : pid_(pid), tid_(tid) {}
  void look();

 private:
  pid_t pid_, tid_;
  std::string last_;  // the syscall line seen at the last look
};

}  // namespace vellora::git
