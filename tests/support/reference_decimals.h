#pragma once

#include <string>

// The first 100000 decimals of pi from tests/data/pi-100000.txt (see tests/data/README.md),
// read once. The tests fail loudly if the file is missing or not 100000 decimal characters.
const std::string& reference_decimals();
