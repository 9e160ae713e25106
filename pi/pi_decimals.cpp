#include "pi_decimals.h"

#include "textbook_spigot.h"

std::string pi_decimals(std::uint64_t count) {
  return textbook_pi_decimals(count);
}
