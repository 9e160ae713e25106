#pragma once

// The worker processes of the tools: a copy of this process that does one piece of work and
// ends with its status, so that the parent learns only how it ended (and, from wait4, what it
// cost) and a fault in the work cannot touch the parent.

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Forks a child that runs `work` and ends with the int it returns; returns the child's pid.
// Standard output is flushed first, or the child would print the parent's buffered lines
// again. A failed fork ends the tool with status 2, after perror's line.
template <typename Work>
pid_t fork_child(Work work) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    _exit(work());
  }
  if (pid < 0) {
    std::perror("fork");
    std::exit(2);
  }
  return pid;
}
