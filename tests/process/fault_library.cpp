// A test-only library, preloaded into the program under test (LD_PRELOAD, Linux with glibc), that
// makes the system and the heap misbehave in the ways they seldom do, on demand. The
// environment says what:
//
//   QELVARIS_FAULT="CALL FD N EFFECT"  CALL (read or write) on descriptor FD, counted from 1:
//       eintr  the N-th call fails with EINTR, once;
//       half   the N-th call moves half of its bytes (rounded up), once;
//       zero   the N-th call and every later one move nothing and name no error. A caller that
//              asks again after that would loop forever: the 1000th such call in a row aborts
//              the process, so that the test fails at once.
//   QELVARIS_WRITE_LOG=PATH  each write() appends "FD RESULT\n" to the file PATH.
//   QELVARIS_HEAP_PEAK_REPORT=PATH  at exit, the most bytes the heap held at once (counted as
//       malloc_usable_size counts them) is written to the file PATH, in decimal.
//   QELVARIS_HEAP_LIMIT=N  the heap holds at most N bytes at a time. Once it has refused a
//       request it counts as full: from then on it gives only what has been freed since.
//       libstdc++'s emergency pool for exceptions is out of play too: an exception thrown by
//       the program whose object the heap cannot hold aborts the process, as it would where the
//       pool could not be had at start.
//
// Nothing here allocates or uses the C++ runtime: it runs inside every malloc and write.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* memory);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Settings, read once

enum class effect { none, eintr, half, zero };

struct settings {
  bool read = false;
  // The fault.
  bool on_write = false;
  int fd = -1;
  long nth = 0;
  effect what = effect::none;
  // The log of writes; -1 for none.
  int log_fd = -1;
  // The heap's size; SIZE_MAX for no limit.
  size_t heap_limit = SIZE_MAX;
};

settings config;

// A decimal number at the start of `text`, and where it ends.
long number_at(const char*& text) {
  while (*text == ' ') {
    ++text;
  }
  long value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
  }
  return value;
}

bool starts_with(const char* text, const char* start) {
  return strncmp(text, start, strlen(start)) == 0;
}

void read_fault(const char* text) {
  if (starts_with(text, "write ")) {
    config.on_write = true;
  } else if (!starts_with(text, "read ")) {
    return;
  }
  text = strchr(text, ' ');
  config.fd = static_cast<int>(number_at(text));
  config.nth = number_at(text);
  while (*text == ' ') {
    ++text;
  }
  config.what = starts_with(text, "eintr")  ? effect::eintr
                : starts_with(text, "half") ? effect::half
                : starts_with(text, "zero") ? effect::zero
                                            : effect::none;
}

const settings& current() {
  if (!config.read) {
    config.read = true;
    if (const char* fault = getenv("QELVARIS_FAULT")) {
      read_fault(fault);
    }
    if (const char* log = getenv("QELVARIS_WRITE_LOG")) {
      config.log_fd =
          static_cast<int>(syscall(SYS_open, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    }
    if (const char* limit = getenv("QELVARIS_HEAP_LIMIT")) {
      config.heap_limit = static_cast<size_t>(number_at(limit));
    }
  }
  return config;
}

// ---------------------------------------------------------------------------------------------
// read and write

long calls_seen = 0;
long zero_calls_in_a_row = 0;

// What the fault does to this call, if it is the one (or one of those) it strikes.
effect fault_for(bool is_write, int fd) {
  const settings& s = current();
  if (s.what == effect::none || s.on_write != is_write || s.fd != fd) {
    return effect::none;
  }
  ++calls_seen;
  if (calls_seen == s.nth || (s.what == effect::zero && calls_seen > s.nth)) {
    return s.what;
  }
  return effect::none;
}

// Writes `value` in decimal into the bytes just before `end` and returns where it starts. A
// 64-bit value has at most 20 digits.
char* decimal_before(char* end, unsigned long long value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return end;
}

// Appends "FD RESULT\n" to the log.
void log_write(int fd, long result) {
  char line[48];  // 10 digits for FD, a space, a sign and 20 digits for RESULT, a line feed
  char* end = line + sizeof line;
  char* at = end;
  *--at = '\n';
  const bool negative = result < 0;
  at = decimal_before(at, negative ? 0ULL - static_cast<unsigned long long>(result)
                                   : static_cast<unsigned long long>(result));
  if (negative) {
    *--at = '-';
  }
  *--at = ' ';
  at = decimal_before(at, static_cast<unsigned>(fd));
  syscall(SYS_write, config.log_fd, at, end - at);
}

// The call `number` of the system, with the fault applied.
ssize_t faulty_transfer(long number, bool is_write, int fd, void* buffer, size_t size) {
  switch (fault_for(is_write, fd)) {
    case effect::eintr:
      errno = EINTR;
      return -1;
    case effect::half:
      return syscall(number, fd, buffer, (size + 1) / 2);
    case effect::zero:
      if (++zero_calls_in_a_row == 1000) {
        abort();
      }
      return 0;
    case effect::none:
      break;
  }
  return syscall(number, fd, buffer, size);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  return faulty_transfer(SYS_read, false, fd, buffer, size);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  const ssize_t result = faulty_transfer(SYS_write, true, fd, const_cast<void*>(bytes), size);
  if (current().log_fd >= 0) {
    const int error = errno;
    log_write(fd, result);
    errno = error;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The heap

namespace {

size_t live_bytes = 0;
size_t peak_bytes = 0;

// Whether the heap can give `size` bytes more; a refusal makes it full.
bool heap_allows(size_t size) {
  const size_t limit = current().heap_limit;
  if (live_bytes <= limit && size <= limit - live_bytes) {
    return true;
  }
  config.heap_limit = live_bytes;
  errno = ENOMEM;
  return false;
}

void* counted(void* memory) {
  if (memory != nullptr) {
    live_bytes += malloc_usable_size(memory);
    peak_bytes = live_bytes > peak_bytes ? live_bytes : peak_bytes;
  }
  return memory;
}

// At exit, when asked: the heap's peak to the report.
__attribute__((destructor)) void report_heap_peak() {
  const char* path = getenv("QELVARIS_HEAP_PEAK_REPORT");
  if (path == nullptr) {
    return;
  }
  char digits[24];
  char* end = digits + sizeof digits;
  const char* at = decimal_before(end, peak_bytes);
  const long fd = syscall(SYS_open, path, O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    syscall(SYS_write, fd, at, end - at);
    syscall(SYS_close, fd);
  }
}

}  // namespace

extern "C" void* malloc(size_t size) {
  return heap_allows(size) ? counted(__libc_malloc(size)) : nullptr;
}

extern "C" void free(void* memory) {
  if (memory != nullptr) {
    live_bytes -= malloc_usable_size(memory);
    __libc_free(memory);
  }
}

extern "C" void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return heap_allows(count * size) ? counted(__libc_calloc(count, size)) : nullptr;
}

extern "C" void* realloc(void* memory, size_t size) {
  if (memory == nullptr) {
    return malloc(size);
  }
  const size_t old_size = malloc_usable_size(memory);
  if (size > old_size && !heap_allows(size - old_size)) {
    return nullptr;
  }
  void* moved = __libc_realloc(memory, size);
  if (moved != nullptr || size == 0) {
    live_bytes -= old_size;
    counted(moved);
  }
  return moved;
}

extern "C" void* memalign(size_t alignment, size_t size) {
  return heap_allows(size) ? counted(__libc_memalign(alignment, size)) : nullptr;
}

extern "C" void* aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

extern "C" int posix_memalign(void** memory, size_t alignment, size_t size) {
  void* got = memalign(alignment, size);
  if (got == nullptr) {
    return ENOMEM;
  }
  *memory = got;
  return 0;
}

extern "C" void* valloc(size_t size) {
  return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}

// The exception object of a throw in the program: libstdc++ takes it from the heap, or from its
// emergency pool when the heap has nothing. The pool is left out here: if the heap could not
// hold the object and the header libstdc++ puts before it (less than 256 bytes), the process
// ends as it would without the pool.
namespace {
using allocate_exception = void* (*)(size_t) noexcept;
allocate_exception real_allocate_exception = nullptr;  // looked up at the first throw
}  // namespace

extern "C" void* __cxa_allocate_exception(size_t size) noexcept {
  if (real_allocate_exception == nullptr) {
    real_allocate_exception =
        reinterpret_cast<allocate_exception>(dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
  }
  if (current().heap_limit != SIZE_MAX) {
    void* room = malloc(size + 256);
    if (room == nullptr) {
      abort();
    }
    free(room);
  }
  return real_allocate_exception(size);
}
