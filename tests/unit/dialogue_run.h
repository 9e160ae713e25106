#pragma once

// What the dialogue's tests share: a run of the dialogue over string streams, with the
// reference decimals standing in for the spigot, and the buffers and texts of its failures.

#include <cerrno>
#include <cstdint>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "dialogue.h"
#include "reference_decimals.h"

// Stands in for the spigot: the reference decimals, and a record of every call.
inline std::vector<std::uint64_t> counts_asked;
inline std::string reference_prefix(std::uint64_t count) {
  counts_asked.push_back(count);
  return reference_decimals().substr(0, count);
}

struct dialogue_run {
  int status;
  std::string out;
  std::string err;
};

inline dialogue_run run(const std::string& input) {
  counts_asked.clear();
  std::istringstream in(input);
  std::ostringstream out;
  std::ostringstream err;
  const int status = run_dialogue(in, out, err, reference_prefix);
  return {status, out.str(), err.str()};
}

inline std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// The end of the line for a count refused as no number, after its echo (refused_count_line in
// expected_texts.h gives the whole line).
inline const std::string not_a_number = "\" 不是数字。\n";

// Stands in for a spigot whose working memory cannot be had.
inline std::string out_of_memory_source(std::uint64_t count) {
  counts_asked.push_back(count);
  throw std::bad_alloc();
}

// Standard input that cannot be read: its buffer throws the system's error, possibly after
// some bytes.
class failing_input : public std::streambuf {
 public:
  explicit failing_input(std::string before_failure,
                         std::error_code reason = {EIO, std::generic_category()})
      : bytes_(std::move(before_failure)), reason_(reason) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

 protected:
  int_type underflow() override { throw std::system_error(reason_, "read"); }

 private:
  std::string bytes_;
  std::error_code reason_;
};

inline const std::string read_failed = "qelvaris：无法读取标准输入（输入/输出错误）。\n";

// An output whose every delivery fails with "No space left on device".
class full_output : public std::streambuf {
 protected:
  int sync() override { throw std::system_error(ENOSPC, std::generic_category(), "write"); }
  int_type overflow(int_type) override { return sync(); }
};
