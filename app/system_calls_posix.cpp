// The system calls on POSIX, where a terminal is a descriptor of bytes like any other: no stream
// is ever a console.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "system_calls.h"

namespace {

class posix_calls final : public system_calls {
 public:
  transfer read_bytes(int descriptor, char* bytes, std::size_t size) override {
    const ssize_t got = ::read(descriptor, bytes, size);
    return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
  }

  transfer write_bytes(int descriptor, const char* bytes, std::size_t size) override {
    const ssize_t put = ::write(descriptor, bytes, size);
    return put < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(put), 0};
  }

  // A descriptor that a parent process left non-blocking says EAGAIN rather than wait: waits
  // for it here as a blocking one would.
  int wait_until_ready(int descriptor, bool for_reading) override {
    pollfd ready{descriptor, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
    return poll(&ready, 1, -1) < 0 && errno != EINTR ? errno : 0;
  }

  void* console_behind(int) override { return nullptr; }

  transfer read_console_units(void*, char16_t*, std::size_t) override { return {0, ENOTTY}; }

  transfer write_console_units(void*, const char16_t*, std::size_t) override { return {0, ENOTTY}; }

  unsigned long console_process_count() override { return 0; }

  void discard_console_input(void*) override {}

  bool read_console_input(void*, console_input_event&) override { return false; }

  bool console_input_mode(void*, unsigned long&) override { return false; }

  bool set_console_input_mode(void*, unsigned long) override { return false; }

  // A terminal's title is its user's, and no console is the program's own here.
  void set_console_title(const char16_t*) override {}
};

}  // namespace

system_calls& this_system() {
  static posix_calls calls;
  return calls;
}

void ignore_signals_of_failed_writes() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void end_the_run_on_ctrl_c() {}
