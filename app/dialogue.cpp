#include "dialogue.h"

#include <cerrno>
#include <ios>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "echo.h"
#include "writing.h"

namespace {

// The texts are UTF-8 bytes, written as they stand. Several characters that look like ASCII
// are full-width: the colons (U+FF1A), the parentheses (U+FF08, U+FF09) and the exclamation
// mark (U+FF01) and comma (U+FF0C); the found and not-found lines end with U+3002, and pi is
// U+03C0.
constexpr std::string_view title_line = "Qelvaris\n";
constexpr std::string_view birthday_prompt = "生日 yyyy/mm/dd：";
constexpr std::string_view count_prompt = "搜索位数（默认 10000）：";
constexpr std::string_view progress_before = "计算中：";
constexpr std::string_view progress_after = " 位...\n";
constexpr std::string_view found_before = "找到了！位于 π 小数点后第 ";
constexpr std::string_view found_after = " 位。\n";
constexpr std::string_view not_found_line = "这次还没找到，但你依然是独一无二的数字。\n";
// After the last line, in a console window that closes with the program: the cursor waits at
// its end, as at the prompts.
constexpr std::string_view close_window_prompt = "按任意键关闭窗口。";

// The lines on standard error, in the style of the rejected-count line. The failures of reading
// and writing name the reason between the parentheses.
constexpr std::string_view out_of_memory_before = "qelvaris：内存不足，无法计算 ";
constexpr std::string_view out_of_memory_after = " 位。\n";
constexpr std::string_view out_of_memory_line = "qelvaris：内存不足，无法继续。\n";
constexpr std::string_view read_failed_before = "qelvaris：无法读取标准输入（";
constexpr std::string_view write_failed_before = "qelvaris：无法写入标准输出（";
constexpr std::string_view reason_after = "）。\n";

// The reasons of failed reads and writes, in the words of a Chinese Linux or Windows: glibc's
// zh_CN translations of strerror where they read naturally, Windows' wording where glibc's is
// stilted ("错误的文件描述符", "无法分配内存", "断开的管道"). The stream buffers give a POSIX
// errno value on every platform, a console's failures too (see system_calls.h), so one table
// serves both. A reason that it lacks keeps the system's text.
struct reason_text {
  std::errc reason;
  std::string_view text;
};
constexpr reason_text reasons_in_chinese[] = {
    {std::errc::bad_file_descriptor, "文件描述符无效"},
    {std::errc::is_a_directory, "是一个目录"},
    {std::errc::permission_denied, "权限不够"},
    {std::errc::operation_not_permitted, "不允许的操作"},
    {std::errc::no_space_on_device, "设备上没有空间"},
    {std::errc::file_too_large, "文件过大"},
    {std::errc::io_error, "输入/输出错误"},
    {std::errc::connection_reset, "连接被对方重置"},
    {std::errc::not_connected, "连接尚未建立"},
    {std::errc::timed_out, "连接超时"},
    {std::errc::not_enough_memory, "内存不足"},
    {std::errc::invalid_argument, "参数无效"},
    {std::errc::broken_pipe, "管道已断开"},
    {std::errc::read_only_file_system, "只读文件系统"},
    {std::errc::no_such_device, "没有那个设备"},
    {std::errc::no_such_device_or_address, "没有那个设备或地址"},
    {std::errc::no_such_file_or_directory, "没有那个文件或目录"},
    {std::errc::operation_canceled, "操作已取消"},
#ifdef EDQUOT
    {static_cast<std::errc>(EDQUOT), "超出磁盘限额"},
#endif
};
// A stream buffer that failed without saying why: a short write, a failed sync.
constexpr std::string_view stream_error_text = "输入/输出流错误";

// "qelvaris：内存不足，无法计算 <count> 位。"
void tell_out_of_memory(std::ostream& err, std::uint64_t count) {
  tell(err, error_line() << out_of_memory_before << decimal(count).text() << out_of_memory_after);
}

// The table's text for `reason`, or "". Compared as conditions: an errno value in the system's
// category (POSIX) is the same condition as in the generic one.
std::string_view reason_in_chinese(const std::error_code& reason) {
  if (reason == std::io_errc::stream) {
    return stream_error_text;
  }
  for (const reason_text& known : reasons_in_chinese) {
    if (reason == std::make_error_condition(known.reason)) {
      return known.text;
    }
  }
  return {};
}

// `before`, the reason and the end of the line. The system's text of a reason that the table
// lacks is the one thing here that may need the heap: without it the line still goes out.
void tell_failure(std::ostream& err, std::string_view before, const std::error_code& reason) {
  std::string system_text;
  std::string_view why = reason_in_chinese(reason);
  if (why.empty()) {
    try {
      system_text = reason.message();
    } catch (...) {
    }
    why = system_text;
  }
  tell(err, (error_line() << before).reason_then(why, reason_after));
}

int converse(std::istream& in, std::ostream& out, std::ostream& err, decimals_source decimals_of) {
  // Input is not tied to output, so each prompt is delivered by hand before the program waits.
  put(out, title_line);
  put(out, birthday_prompt);
  deliver(out);
  const std::string key = read_search_key(in);

  put(out, count_prompt);
  deliver(out);
  const count_answer answer = read_count_answer(in);
  std::uint64_t count = 0;
  try {
    count = settle_count(answer);
  } catch (const std::invalid_argument&) {
    tell(err, error_line() << rejected_count_line(answer, false));
    return rejected_count_status;
  } catch (const std::out_of_range&) {
    tell(err, error_line() << rejected_count_line(answer, true));
    return rejected_count_status;
  }

  // Delivered so that the line is on screen for the whole computation.
  put(out, progress_before);
  put_count(out, count);
  put(out, progress_after);
  deliver(out);

  // The decimals live only inside this statement: they are released before the result line
  // is built. An allocation that fails in the computation has released the computation's own
  // memory by the time it arrives here, but what is left may still be too little for anything
  // that allocates, so the line that reports it is written without allocating.
  std::optional<std::size_t> match;
  try {
    match = find_key(decimals_of(count), key);
  } catch (const std::bad_alloc&) {
    tell_out_of_memory(err, count);
    return out_of_memory_status;
  }
  put(out, result_line(match));
  deliver(out);
  return 0;
}

}  // namespace

std::optional<std::size_t> find_key(std::string_view decimals, std::string_view key) {
  const std::size_t at = decimals.find(key);
  if (at == std::string_view::npos) {
    return std::nullopt;
  }
  return at;
}

std::string result_line(std::optional<std::size_t> match) {
  if (!match) {
    return std::string(not_found_line);
  }
  // Positions count from 1: the first decimal after the point is position 1.
  std::string line(found_before);
  line += std::to_string(*match + 1);
  line += found_after;
  return line;
}

std::string rejected_count_line(const count_answer& answer, bool reason_is_range) {
  std::string line = "qelvaris：搜索位数 \"" + printable_echo(answer.head) + "\" ";
  line += reason_is_range ? "太大，超出了可以表示的范围。\n" : "不是数字。\n";
  return line;
}

int run_dialogue(std::istream& in, std::ostream& out, std::ostream& err,
                 decimals_source decimals_of) {
  try {
    return converse(in, out, err, decimals_of);
  } catch (const read_failure& failure) {
    tell_failure(err, read_failed_before, failure.code());
    return input_failed_status;
  } catch (const write_failure& failure) {
    // The reader has gone: there is no one to tell, and nothing went wrong here.
    if (failure.code() == std::errc::broken_pipe) {
      return reader_gone_status;
    }
    tell_failure(err, write_failed_before, failure.code());
    return output_failed_status;
  } catch (const std::bad_alloc&) {
    return report_out_of_memory(err);
  }
}

void keep_window_until_a_key(std::ostream& out, key_wait wait) {
  try {
    put(out, close_window_prompt);
    deliver(out);
  } catch (const write_failure&) {
    return;
  }
  wait();
}

int report_out_of_memory(std::ostream& err) {
  tell(err, error_line() << out_of_memory_line);
  return out_of_memory_status;
}
