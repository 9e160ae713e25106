#pragma once

// The program's texts as the tests expect them, typed out here apart from the program's own
// constants, so that a changed byte on either side shows.

#include <cstdint>
#include <string>

inline const std::string title_and_birthday_prompt = "Qelvaris\n生日 yyyy/mm/dd：";
inline const std::string count_prompt = "搜索位数（默认 10000）：";
inline const std::string prompts = title_and_birthday_prompt + count_prompt;
inline const std::string not_found = "这次还没找到，但你依然是独一无二的数字。\n";

inline std::string progress(std::uint64_t count) {
  return "计算中：" + std::to_string(count) + " 位...\n";
}

inline std::string found_at(std::size_t position) {
  return "找到了！位于 π 小数点后第 " + std::to_string(position) + " 位。\n";
}

// The one line on standard error when the computation runs out of memory.
inline std::string out_of_memory(std::uint64_t count) {
  return "qelvaris：内存不足，无法计算 " + std::to_string(count) + " 位。\n";
}

// The refusal of a count answer, which quotes `echo`: the answer as the program shows it.
inline std::string refused_count_line(const std::string& echo) {
  return "qelvaris：搜索位数 \"" + echo + "\" 不是数字。\n";
}

inline std::string count_beyond_64_bits_line(const std::string& echo) {
  return "qelvaris：搜索位数 \"" + echo + "\" 太大，超出了可以表示的范围。\n";
}

// The failures of reading and writing, up to the reason that follows between the parentheses.
inline const std::string cannot_read_input = "qelvaris：无法读取标准输入（";
inline const std::string cannot_write_output = "qelvaris：无法写入标准输出（";

// What a window that closes with the program asks after the last line, before it waits for a
// key.
inline const std::string close_window_prompt = "按任意键关闭窗口。";
