/*
 * Reads the decimals of pi from a data file, checks them whole, and shares one string among all
 * callers.
 */
#include "reference_decimals.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::string load_reference() {
  const std::string path = std::string(QELVARIS_TEST_DATA) + "/pi-100000.txt";
  std::ifstream file(path, std::ios::binary);
  std::string digits((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const bool all_digits =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  // A file that did not open gives an empty string and fails here; so does one trailing newline,
  // at 100001 characters.
  if (digits.size() != 100000 || !all_digits || digits.compare(0, 10, "1415926535") != 0) {
    throw std::runtime_error("reference decimals missing or damaged: " + path);
  }
  return digits;
}

}  // namespace

const std::string& reference_decimals() {
  // If the load throws, the static stays uninitialised and the next call reads the file again.
  static const std::string digits = load_reference();
  return digits;
}
