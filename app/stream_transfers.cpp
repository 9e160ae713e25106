#include "stream_transfers.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace {

// The most one call asks of the system: the C runtime on Windows counts in an int.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

bool must_wait(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// One call of the system on `descriptor`, asked again while it is interrupted by a signal or
// would have had to wait (EAGAIN, on a descriptor left non-blocking): neither is a failure.
template <typename Call>
transfer retried(system_calls& system, int descriptor, bool for_reading, Call call) {
  for (;;) {
    const transfer done = call();
    if (done.error == EINTR) {
      continue;
    }
    if (must_wait(done.error)) {
      if (const int error = system.wait_until_ready(descriptor, for_reading)) {
        return {0, error};
      }
      continue;
    }
    return done;
  }
}

// Hands every one of `size` units (bytes, or a console's characters) to `write`, which takes
// some of them at a time; returns 0, or the errno value of the failure that stopped it.
template <typename Unit, typename Write>
int write_in_pieces(const Unit* units, std::size_t size, Write write) {
  while (size > 0) {
    const transfer put = write(units, size);
    if (put.error != 0) {
      return put.error;
    }
    // A write that moves nothing and names no error would be asked again forever.
    if (put.count == 0) {
      return EIO;
    }
    units += put.count;
    size -= put.count;
  }
  return 0;
}

}  // namespace

transfer read_from_descriptor(system_calls& system, int descriptor, char* buffer,
                              std::size_t size) {
  return retried(system, descriptor, true, [&] {
    return system.read_bytes(descriptor, buffer, std::min(size, largest_transfer));
  });
}

transfer read_from_console(system_calls& system, void* console, char* buffer,
                           utf16_decoding& state) {
  while (!state.ended) {
    char16_t units[console_read_units];
    const transfer got = system.read_console_units(console, units, console_read_units);
    // Broken off by Ctrl+C or Ctrl+Break, whose handler ends the run: never the end of input.
    if (got.error == EINTR) {
      continue;
    }
    if (got.error != 0) {
      return got;
    }
    const std::size_t bytes =
        got.count == 0 ? finish_console_input(state, buffer)
                       : convert_to_utf8(std::u16string_view(units, got.count), state, buffer);
    // A read that gave only a CR or half a pair converts to nothing yet: read on, as no bytes
    // would be taken for the end of input.
    if (bytes > 0) {
      return {bytes, 0};
    }
  }
  return {0, 0};
}

int write_all_to_descriptor(system_calls& system, int descriptor, const char* bytes,
                            std::size_t size) {
  return write_in_pieces(bytes, size, [&](const char* rest, std::size_t left) {
    return retried(system, descriptor, false, [&] {
      return system.write_bytes(descriptor, rest, std::min(left, largest_transfer));
    });
  });
}

int write_all_to_console(system_calls& system, void* console, const char* bytes, std::size_t size,
                         utf8_decoding& state) {
  const auto write_units = [&system, console](const char16_t* units, std::size_t count) {
    return system.write_console_units(console, units, count);
  };
  while (size > 0) {
    const std::size_t piece = std::min(size, console_write_bytes);
    char16_t units[utf16_room(console_write_bytes)];
    const std::size_t count = convert_to_utf16(std::string_view(bytes, piece), state, units);
    if (const int error = write_in_pieces(units, count, write_units)) {
      return error;
    }
    bytes += piece;
    size -= piece;
  }
  return 0;
}
