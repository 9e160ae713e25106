#pragma once

#include <cerrno>

// The errno value that tells the user most of a Windows console's failure, from the error code
// that GetLastError() gives: the console's own error texts come in the system's code page,
// which the program's UTF-8 lines cannot hold, while an errno value has its reason in Chinese
// (the dialogue's table). Written with the codes' numbers (winerror.h) so that every platform
// builds and tests it.
constexpr int errno_of_console_error(unsigned long error) {
  constexpr unsigned long error_invalid_function = 1;  // the handle cannot do this: not a console
  constexpr unsigned long error_access_denied = 5;
  constexpr unsigned long error_invalid_handle = 6;
  constexpr unsigned long error_not_enough_memory = 8;
  constexpr unsigned long error_outofmemory = 14;
  switch (error) {
    case error_invalid_handle:
    case error_invalid_function:
      return EBADF;
    case error_access_denied:
      return EACCES;
    case error_not_enough_memory:
    case error_outofmemory:
      return ENOMEM;
    default:
      return EIO;
  }
}
