#include "failure_reasons.h"

#include <algorithm>
#include <cerrno>
#include <ios>
#include <iterator>

namespace {

struct chinese_reason {
  std::errc condition;
  std::string_view text;
};

// glibc's zh_CN translations of strerror where they read naturally, and the wording of a
// Chinese Windows where glibc's is stilted ("错误的文件描述符", "无法分配内存", "断开的管道").
constexpr chinese_reason reasons[] = {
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

// A stream buffer that failed without saying why (a short write, a failed sync).
constexpr std::string_view stream_error = "输入/输出流错误";

}  // namespace

std::string_view reason_in_chinese(const std::error_code& reason) {
  if (reason == std::io_errc::stream) {
    return stream_error;
  }
  // Compared as conditions: an errno value in the system's category (POSIX) is the same
  // condition as in the generic one.
  const auto found = std::find_if(std::begin(reasons), std::end(reasons), [&](const auto& r) {
    return reason == std::make_error_condition(r.condition);
  });
  return found != std::end(reasons) ? found->text : std::string_view();
}
