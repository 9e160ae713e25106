#include "standard_streams.h"

#include <algorithm>
#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <stdlib.h>
// Without min and max as macros, which std::min would run into; without the rarer headers.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

constexpr int input_descriptor = 0;
constexpr int output_descriptor = 1;
constexpr int error_descriptor = 2;

// The most one call asks of the system: the C runtime on Windows counts in an int.
constexpr std::size_t largest_transfer = std::size_t{1} << 30;

// What one call of the system did: bytes (or a console's characters) moved, or the errno value
// of its failure.
struct transfer {
  std::size_t bytes;
  int error;
};

#ifdef _WIN32

transfer read_some(int descriptor, char* buffer, std::size_t size) {
  const int got = _read(descriptor, buffer, static_cast<unsigned>(size));
  return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
}

// A pipe whose reader has gone fails a write with ERROR_BROKEN_PIPE, ERROR_NO_DATA ("the pipe
// is being closed") or, under Wine, ERROR_PIPE_NOT_CONNECTED, and the C runtime turns only the
// first into EPIPE: all three are a broken pipe here, as EPIPE is on POSIX.
constexpr unsigned long error_broken_pipe = 109;
constexpr unsigned long error_no_data = 232;
constexpr unsigned long error_pipe_not_connected = 233;

transfer write_some(int descriptor, const char* bytes, std::size_t size) {
  const int put = _write(descriptor, bytes, static_cast<unsigned>(size));
  if (put >= 0) {
    return {static_cast<std::size_t>(put), 0};
  }
  const unsigned long system_error = _doserrno;
  const bool reader_gone = system_error == error_broken_pipe || system_error == error_no_data ||
                           system_error == error_pipe_not_connected;
  return {0, reader_gone ? EPIPE : errno};
}

// The C runtime's descriptors never report EAGAIN, so there is nothing to wait for.
int wait_until_ready(int, bool) {
  return 0;
}

// A console's units are wchar_t, UTF-16 code units as char16_t is.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The console behind `descriptor`, or null where it leads to a pipe, a file or nowhere: only a
// console's handle has a console mode.
void* console_behind(int descriptor) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The errno value that tells the user most of a console's failure: the console's own error
// texts come in the system's code page, which the program's UTF-8 lines cannot hold.
int errno_of_console_error(DWORD error) {
  switch (error) {
    case ERROR_INVALID_HANDLE:
    case ERROR_INVALID_FUNCTION:
      return EBADF;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    default:
      return EIO;
  }
}

transfer read_console_units(void* console, char16_t* units, std::size_t size) {
  DWORD got = 0;
  if (!ReadConsoleW(console, units, static_cast<DWORD>(size), &got, nullptr)) {
    return {0, errno_of_console_error(GetLastError())};
  }
  return {got, 0};
}

transfer write_console_units(void* console, const char16_t* units, std::size_t size) {
  DWORD put = 0;
  if (!WriteConsoleW(console, units, static_cast<DWORD>(size), &put, nullptr)) {
    return {0, errno_of_console_error(GetLastError())};
  }
  return {put, 0};
}

#else

transfer read_some(int descriptor, char* buffer, std::size_t size) {
  const ssize_t got = ::read(descriptor, buffer, size);
  return got < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(got), 0};
}

transfer write_some(int descriptor, const char* bytes, std::size_t size) {
  const ssize_t put = ::write(descriptor, bytes, size);
  return put < 0 ? transfer{0, errno} : transfer{static_cast<std::size_t>(put), 0};
}

// A descriptor that a parent process left non-blocking says EAGAIN rather than wait: waits for
// it here as a blocking one would. Returns 0, or the errno value of a failed wait.
int wait_until_ready(int descriptor, bool for_reading) {
  pollfd ready{descriptor, static_cast<short>(for_reading ? POLLIN : POLLOUT), 0};
  return poll(&ready, 1, -1) < 0 && errno != EINTR ? errno : 0;
}

// A terminal here is a descriptor of bytes like any other: no stream is ever a console.
void* console_behind(int) {
  return nullptr;
}

transfer read_console_units(void*, char16_t*, std::size_t) {
  return {0, ENOTTY};
}

transfer write_console_units(void*, const char16_t*, std::size_t) {
  return {0, ENOTTY};
}

#endif

bool must_wait(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

// One call of the system on `descriptor`, asked again while it is interrupted by a signal or
// would have had to wait (EAGAIN, on a descriptor left non-blocking): neither is a failure.
template <typename Call>
transfer retried(int descriptor, bool for_reading, Call call) {
  for (;;) {
    const transfer done = call();
    if (done.error == EINTR) {
      continue;
    }
    if (must_wait(done.error)) {
      if (const int error = wait_until_ready(descriptor, for_reading)) {
        return {0, error};
      }
      continue;
    }
    return done;
  }
}

// Reads what is there, at least one byte, or none at the end of input.
transfer read_input(char* buffer, std::size_t size) {
  return retried(input_descriptor, true, [&] {
    return read_some(input_descriptor, buffer, std::min(size, largest_transfer));
  });
}

// Hands every one of `size` units (bytes, or a console's characters) to `write`, which takes
// some of them at a time; returns 0, or the errno value of the failure that stopped it.
template <typename Unit, typename Write>
int write_every(const Unit* units, std::size_t size, Write write) {
  while (size > 0) {
    const transfer put = write(units, size);
    if (put.error != 0) {
      return put.error;
    }
    // A write that moves nothing and names no error would be asked again forever.
    if (put.bytes == 0) {
      return EIO;
    }
    units += put.bytes;
    size -= put.bytes;
  }
  return 0;
}

// Writes every one of `size` bytes; returns 0, or the errno value of the failure that stopped it.
int write_all(int descriptor, const char* bytes, std::size_t size) {
  return write_every(bytes, size, [&](const char* rest, std::size_t left) {
    return retried(descriptor, false,
                   [&] { return write_some(descriptor, rest, std::min(left, largest_transfer)); });
  });
}

// A console read gives at most this many units, so that their UTF-8 fits the input buffer.
constexpr std::size_t console_read_units = 1024;

// Reads what the console gives, at least one byte, or none at the end of input (Ctrl+Z, or a
// read of nothing). `buffer` has room for utf8_room(console_read_units) bytes.
transfer read_console(void* console, char* buffer, utf16_decoding& state) {
  while (!state.ended) {
    char16_t units[console_read_units];
    const transfer got = read_console_units(console, units, console_read_units);
    if (got.error != 0) {
      return got;
    }
    const std::size_t bytes =
        got.bytes == 0 ? end_of_console_input(state, buffer)
                       : convert_to_utf8(std::u16string_view(units, got.bytes), state, buffer);
    // A read that gave only a CR or half a pair converts to nothing yet: read on, as no bytes
    // would be taken for the end of input.
    if (bytes > 0) {
      return {bytes, 0};
    }
  }
  return {0, 0};
}

// The bytes converted at a time: a line for standard error, at most 512 bytes, goes to the
// console in one WriteConsoleW.
constexpr std::size_t console_write_bytes = 1024;

// Writes every one of `size` bytes to the console in characters; returns 0, or the errno value
// of the failure that stopped it.
int write_console(void* console, const char* bytes, std::size_t size, utf8_decoding& state) {
  const auto write_units = [console](const char16_t* units, std::size_t count) {
    return write_console_units(console, units, count);
  };
  while (size > 0) {
    const std::size_t piece = std::min(size, console_write_bytes);
    char16_t units[utf16_room(console_write_bytes)];
    const std::size_t count = convert_to_utf16(std::string_view(bytes, piece), state, units);
    if (const int error = write_every(units, count, write_units)) {
      return error;
    }
    bytes += piece;
    size -= piece;
  }
  return 0;
}

[[noreturn]] void throw_system_error(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

constexpr char32_t replacement_character = 0xFFFD;
constexpr char16_t ctrl_z = 0x1A;

bool is_high_surrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `code_point` (at most U+10FFFF, not a surrogate) in UTF-16; returns the end of what it wrote.
char16_t* put_utf16(char32_t code_point, char16_t* units) {
  if (code_point < 0x10000) {
    *units++ = static_cast<char16_t>(code_point);
    return units;
  }
  const char32_t above = code_point - 0x10000;  // 20 bits: 10 in each half of the pair
  *units++ = static_cast<char16_t>(0xD800 + (above >> 10));
  *units++ = static_cast<char16_t>(0xDC00 + (above & 0x3FF));
  return units;
}

// `code_point` (at most U+10FFFF) in UTF-8; returns the end of what it wrote.
char* put_utf8(char32_t code_point, char* bytes) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (code_point < 0x80) {
    *bytes++ = byte(code_point);
  } else if (code_point < 0x800) {
    *bytes++ = byte(0xC0 | (code_point >> 6));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *bytes++ = byte(0xE0 | (code_point >> 12));
    *bytes++ = byte(0x80 | ((code_point >> 6) & 0x3F));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  } else {
    *bytes++ = byte(0xF0 | (code_point >> 18));
    *bytes++ = byte(0x80 | ((code_point >> 12) & 0x3F));
    *bytes++ = byte(0x80 | ((code_point >> 6) & 0x3F));
    *bytes++ = byte(0x80 | (code_point & 0x3F));
  }
  return bytes;
}

// Starts a sequence at `lead`, the well-formed leads of UTF-8 as Unicode's table 3-7 lists them:
// how many continuation bytes follow and the range of the first. Returns false for a byte that
// starts nothing: a continuation byte, C0 and C1 (overlong forms) and F5 to FF (beyond U+10FFFF).
bool start_sequence(unsigned char lead, utf8_decoding& state) {
  state.lowest_next = 0x80;
  state.highest_next = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    state.bytes_to_come = 1;
    state.code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    state.bytes_to_come = 2;
    state.code_point = lead & 0x0F;
    if (lead == 0xE0) {
      state.lowest_next = 0xA0;  // below: overlong
    } else if (lead == 0xED) {
      state.highest_next = 0x9F;  // above: the surrogates D800..DFFF
    }
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    state.bytes_to_come = 3;
    state.code_point = lead & 0x07;
    if (lead == 0xF0) {
      state.lowest_next = 0x90;  // below: overlong
    } else if (lead == 0xF4) {
      state.highest_next = 0x8F;  // above: beyond U+10FFFF
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::size_t convert_to_utf16(std::string_view bytes, utf8_decoding& state, char16_t* units) {
  char16_t* const first = units;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (state.bytes_to_come > 0) {
      if (byte >= state.lowest_next && byte <= state.highest_next) {
        state.code_point = (state.code_point << 6) | (byte & 0x3F);
        state.lowest_next = 0x80;
        state.highest_next = 0xBF;
        if (--state.bytes_to_come == 0) {
          units = put_utf16(state.code_point, units);
        }
        continue;
      }
      // The sequence broke off: what came of it is one U+FFFD, and this byte starts afresh.
      units = put_utf16(replacement_character, units);
      state.bytes_to_come = 0;
    }
    if (byte < 0x80) {
      *units++ = byte;
    } else if (!start_sequence(byte, state)) {
      units = put_utf16(replacement_character, units);
    }
  }
  return static_cast<std::size_t>(units - first);
}

std::size_t convert_to_utf8(std::u16string_view units, utf16_decoding& state, char* bytes) {
  char* const first = bytes;
  for (const char16_t unit : units) {
    if (state.ended) {
      break;
    }
    if (state.carriage_return) {
      state.carriage_return = false;
      if (unit != u'\n') {
        *bytes++ = '\r';
      }
    }
    if (state.high_surrogate != 0) {
      const char32_t high = state.high_surrogate;
      state.high_surrogate = 0;
      if (is_low_surrogate(unit)) {
        bytes = put_utf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), bytes);
        continue;
      }
      bytes = put_utf8(replacement_character, bytes);
    }
    if (unit == ctrl_z) {
      state.ended = true;
    } else if (unit == u'\r') {
      state.carriage_return = true;
    } else if (is_high_surrogate(unit)) {
      state.high_surrogate = unit;
    } else {
      bytes = put_utf8(is_low_surrogate(unit) ? replacement_character : char32_t{unit}, bytes);
    }
  }
  if (state.ended) {
    bytes += end_of_console_input(state, bytes);
  }
  return static_cast<std::size_t>(bytes - first);
}

std::size_t end_of_console_input(utf16_decoding& state, char* bytes) {
  char* const first = bytes;
  if (state.carriage_return) {
    *bytes++ = '\r';
  }
  if (state.high_surrogate != 0) {
    bytes = put_utf8(replacement_character, bytes);
  }
  state = {.ended = true};
  return static_cast<std::size_t>(bytes - first);
}

void prepare_standard_streams() {
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

standard_input_buffer::standard_input_buffer() : console_(console_behind(input_descriptor)) {
  setg(buffer_, buffer_, buffer_);
}

standard_input_buffer::int_type standard_input_buffer::underflow() {
  static_assert(sizeof buffer_ >= utf8_room(console_read_units));
  if (gptr() < egptr()) {
    return traits_type::to_int_type(*gptr());
  }
  const transfer got = console_ != nullptr ? read_console(console_, buffer_, decoding_)
                                           : read_input(buffer_, sizeof buffer_);
  if (got.error != 0) {
    throw_system_error(got.error, "read");
  }
  if (got.bytes == 0) {
    return traits_type::eof();
  }
  setg(buffer_, buffer_, buffer_ + got.bytes);
  return traits_type::to_int_type(buffer_[0]);
}

standard_output_buffer::standard_output_buffer() : console_(console_behind(output_descriptor)) {
  setp(buffer_, buffer_ + sizeof buffer_);
}

void standard_output_buffer::write_out() {
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  const int error = console_ != nullptr ? write_console(console_, buffer_, size, decoding_)
                                        : write_all(output_descriptor, buffer_, size);
  if (error != 0) {
    throw_system_error(error, "write");
  }
}

standard_output_buffer::int_type standard_output_buffer::overflow(int_type c) {
  write_out();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int standard_output_buffer::sync() {
  write_out();
  return 0;
}

standard_error_buffer::standard_error_buffer() : console_(console_behind(error_descriptor)) {}

int standard_error_buffer::write(const char* bytes, std::size_t size) {
  return console_ != nullptr ? write_console(console_, bytes, size, decoding_)
                             : write_all(error_descriptor, bytes, size);
}

standard_error_buffer::int_type standard_error_buffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  const char byte = traits_type::to_char_type(c);
  return write(&byte, 1) == 0 ? c : traits_type::eof();
}

std::streamsize standard_error_buffer::xsputn(const char* bytes, std::streamsize size) {
  return write(bytes, static_cast<std::size_t>(size)) == 0 ? size : 0;
}

#ifdef _WIN32

bool console_closes_with_program() {
  // A process has one console at most, so both handles are that one.
  if (console_behind(input_descriptor) == nullptr || console_behind(output_descriptor) == nullptr) {
    return false;
  }
  // Room for two: a second process (cmd, PowerShell, a terminal's shell) is all it takes.
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

namespace {

// Keys that only change what another key types.
bool is_modifier(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

bool is_key_press(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         !is_modifier(record.Event.KeyEvent.wVirtualKeyCode);
}

}  // namespace

void wait_for_a_key() {
  void* const console = console_behind(input_descriptor);
  if (console == nullptr) {
    return;
  }
  // Keys pressed while the result was on its way (the release of the answer's Enter among
  // them) are no answer to a request that was not yet on screen.
  FlushConsoleInputBuffer(console);
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(console, &record, 1, &got) || got == 0 || is_key_press(record)) {
      return;
    }
  }
}

#else

bool console_closes_with_program() {
  return false;
}

void wait_for_a_key() {}

#endif
