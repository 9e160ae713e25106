#include <iostream>

#ifndef _WIN32
#include <csignal>
#endif

#include "dialogue.h"
#include "pi_decimals.h"

int main() {
#ifndef _WIN32
  // A reader that goes away early (`qelvaris | head -c 1`) must not kill the program: with
  // SIGPIPE ignored the write fails with EPIPE instead, the stream sets its badbit, and the run
  // ends as quietly and with the same status 0 as any other failed write to standard output.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The dialogue flushes where it must; unsynchronised, untied streams do nothing more.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  return run_dialogue(std::cin, std::cout, std::cerr, pi_decimals);
}
