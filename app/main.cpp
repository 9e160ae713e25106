#include <iostream>

#include "dialogue.h"
#include "pi_decimals.h"

int main() {
  // The dialogue flushes where it must; unsynchronised, untied streams do nothing more.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  return run_dialogue(std::cin, std::cout, std::cerr, pi_decimals);
}
