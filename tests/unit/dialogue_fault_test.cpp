// The dialogue with a fault at every point a run reaches: each read of the input, each delivery
// of output and each allocation fails in turn, one run per point. Whatever fails, the run either
// completes or ends with its status and one line on the error stream, and stops where the fault
// struck: nothing more is read, written or computed.
//
// The streams here log every read, every delivery of output and the computation into one list
// of events; a faulty run's events must be the start of a normal run's, cut at the fault. This
// binary replaces the global operator new, so that any allocation can be made to fail.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "case_name.h"
#include "dialogue.h"
#include "expected_texts.h"
#include "reference_decimals.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Allocations that fail on demand

struct allocation_faults {
  bool armed = false;       // counts and fails allocations only while armed
  std::size_t count = 0;    // allocations since armed
  std::size_t fail_at = 0;  // the allocation that fails, counted from 1; 0 for none
  bool persistent = false;  // and every one after it, as when memory has run out
};
allocation_faults allocations;

void* allocate(std::size_t size) {
  if (allocations.armed) {
    ++allocations.count;
    const bool failing = allocations.fail_at != 0 &&
                         (allocations.count == allocations.fail_at ||
                          (allocations.persistent && allocations.count > allocations.fail_at));
    if (failing) {
      throw std::bad_alloc();
    }
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

// ---------------------------------------------------------------------------------------------
// The log of a run. Its storage is set aside before the run, so that logging allocates nothing.

enum class event_kind { read, delivery, compute };

struct event {
  event_kind kind;
  std::string_view bytes;  // what a delivery delivered
  bool operator==(const event&) const = default;
};

void PrintTo(const event& e, std::ostream* os) {
  constexpr const char* names[] = {"read", "delivery", "compute"};
  *os << names[static_cast<int>(e.kind)];
  if (!e.bytes.empty()) {
    *os << " \"" << e.bytes << "\"";
  }
}

std::vector<event> events;

// Bytes that a stream has let through, in storage of its own.
class transcript {
 public:
  std::string_view append(std::string_view bytes) {
    const std::size_t room = bytes_.size() - size_;
    const std::size_t taken = bytes.size() < room ? bytes.size() : room;
    bytes.copy(bytes_.data() + size_, taken);
    size_ += taken;
    return {bytes_.data() + size_ - taken, taken};
  }
  std::string text() const { return std::string(bytes_.data(), size_); }

 private:
  std::array<char, 1 << 16> bytes_{};
  std::size_t size_ = 0;
};

// The answers, one byte per read; the read numbered fail_at (from 1) throws the system error
// `error` instead. A read at the end of the answers is a read too.
class scripted_input : public std::streambuf {
 public:
  scripted_input(std::string_view answers, std::size_t fail_at, int error)
      : answers_(answers), fail_at_(fail_at), error_(error) {}

 protected:
  int_type underflow() override {
    events.push_back({event_kind::read, {}});
    if (++reads_ == fail_at_) {
      throw std::system_error(error_, std::generic_category(), "read");
    }
    if (at_ == answers_.size()) {
      return traits_type::eof();
    }
    byte_ = answers_[at_++];
    setg(&byte_, &byte_, &byte_ + 1);
    return traits_type::to_int_type(byte_);
  }

 private:
  std::string_view answers_;
  std::size_t fail_at_;
  int error_;
  std::size_t reads_ = 0;
  std::size_t at_ = 0;
  char byte_ = 0;
};

// Output buffered as the program's standard output is, `capacity` bytes at a time: bytes are
// delivered when the buffer is full or on sync. The delivery numbered fail_at (from 1) fails:
// it throws the system error `error`, or with error 0 reports that it wrote nothing.
class recorded_output : public std::streambuf {
 public:
  recorded_output(std::size_t capacity, std::size_t fail_at, int error, bool logged)
      : capacity_(capacity), fail_at_(fail_at), error_(error), logged_(logged) {
    setp(buffer_.data(), buffer_.data() + capacity_);
  }

  std::string delivered() const { return transcript_.text(); }

 protected:
  int_type overflow(int_type c) override {
    if (!deliver()) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  int sync() override { return deliver() ? 0 : -1; }

 private:
  bool deliver() {
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    if (pending.empty()) {
      return true;
    }
    setp(buffer_.data(), buffer_.data() + capacity_);
    if (++deliveries_ == fail_at_) {
      if (error_ != 0) {
        throw std::system_error(error_, std::generic_category(), "write");
      }
      return false;
    }
    const std::string_view delivered = transcript_.append(pending);
    if (logged_) {
      events.push_back({event_kind::delivery, delivered});
    }
    return true;
  }

  std::array<char, 4096> buffer_{};
  std::size_t capacity_;
  std::size_t fail_at_;
  int error_;
  bool logged_;
  std::size_t deliveries_ = 0;
  transcript transcript_;
};

// Logged once the decimals are there: a computation that runs out of memory leaves no event.
std::string decimals_for(std::uint64_t count) {
  std::string decimals = reference_decimals().substr(0, count);
  events.push_back({event_kind::compute, {}});
  return decimals;
}

// ---------------------------------------------------------------------------------------------
// One run

// A key longer than a short string holds, with slashes to leave out, found before the last
// decimal: decimals 61 to 80 of pi.
const std::string answers = "5923/0781/6406/2862/0899 100";
const std::string normal_output = prompts + progress(100) + found_at(61);

struct fault {
  event_kind kind = event_kind::read;  // read, delivery, or compute for an allocation anywhere
  std::size_t at = 0;                  // which one fails, from 1; 0 for none
  int error = 0;                       // the system error of a failed read or delivery
  std::size_t capacity = 4096;         // the output's buffer
  bool persistent = false;             // allocations: every one after the first failing fails
  bool error_stream_fails = false;     // the error stream's first delivery fails too,
  int error_stream_error = 0;          // with this error, or 0 for a short write
};

struct run_result {
  int status;
  std::string out;
  std::string err;
  std::vector<event> events;
  std::size_t allocations;
};

run_result run(const fault& f) {
  reference_decimals();  // read before the run, so that it allocates nothing then
  events.clear();
  events.reserve(1 << 14);
  const bool failing_read = f.kind == event_kind::read;
  const bool failing_delivery = f.kind == event_kind::delivery;
  scripted_input input(answers, failing_read ? f.at : 0, f.error);
  recorded_output output(f.capacity, failing_delivery ? f.at : 0, f.error, true);
  recorded_output error_output(4096, f.error_stream_fails ? 1 : 0, f.error_stream_error, false);
  std::istream in(&input);
  std::ostream out(&output);
  std::ostream err(&error_output);
  const bool failing_allocation = f.kind == event_kind::compute;
  allocations = {true, 0, failing_allocation ? f.at : 0, f.persistent};
  const int status = run_dialogue(in, out, err, decimals_for);
  const std::size_t allocated = allocations.count;
  allocations = {};
  return {status, output.delivered(), error_output.delivered(), events, allocated};
}

std::size_t count_of(const std::vector<event>& log, event_kind kind) {
  std::size_t count = 0;
  for (const event& e : log) {
    count += e.kind == kind ? 1 : 0;
  }
  return count;
}

// The events of `normal` up to and including the n-th of `kind`.
std::vector<event> cut_after(const std::vector<event>& normal, event_kind kind, std::size_t n) {
  std::vector<event> cut;
  std::size_t seen = 0;
  for (const event& e : normal) {
    if (seen == n) {
      break;
    }
    cut.push_back(e);
    seen += e.kind == kind ? 1 : 0;
  }
  return cut;
}

// The reason that the failure line gives for each fault made here, in Chinese.
std::string reason(int error) {
  switch (error) {
    case EIO:
      return "输入/输出错误";
    case EISDIR:
      return "是一个目录";
    case EBADF:
      return "文件描述符无效";
    case ENOSPC:
      return "设备上没有空间";
    case 0:
      return "输入/输出流错误";  // a short write that names no reason: the stream's own error
    default:
      ADD_FAILURE() << "no Chinese reason known here for errno " << error;
      return "";
  }
}

// The events of a normal run, in kinds, with runs of reads folded into one.
std::vector<event> folded(const std::vector<event>& log) {
  std::vector<event> out;
  for (const event& e : log) {
    if (e.kind != event_kind::read || out.empty() || out.back().kind != event_kind::read) {
      out.push_back(e);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The normal run

TEST(NormalRun, DeliversEachTextBeforeWaitingOrComputing) {
  const run_result r = run({});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, normal_output);
  EXPECT_EQ(r.err, "");
  // Each prompt reaches the user before the program waits for the answer, and the progress
  // line before the computation: a buffered line would sit unseen for as long as either takes.
  const std::string progress_line = progress(100);
  const std::string result = found_at(61);
  const std::vector<event> want = {
      {event_kind::delivery, title_and_birthday_prompt},
      {event_kind::read, {}},
      {event_kind::delivery, count_prompt},
      {event_kind::read, {}},
      {event_kind::delivery, progress_line},
      {event_kind::compute, {}},
      {event_kind::delivery, result},
  };
  EXPECT_EQ(folded(r.events), want);
}

// ---------------------------------------------------------------------------------------------
// A fault at every point

// A fault of one shape at every point of its kind that a normal run reaches, one run each:
// `check` judges each run against the normal one.
template <typename Check>
void at_every_point(const char* name, fault shape, Check check) {
  const run_result normal = run({event_kind::read, 0, 0, shape.capacity});
  ASSERT_EQ(normal.out, normal_output);
  const std::size_t points =
      shape.kind == event_kind::compute ? normal.allocations : count_of(normal.events, shape.kind);
  ASSERT_GT(points, 0u);
  for (shape.at = 1; shape.at <= points; ++shape.at) {
    SCOPED_TRACE(testing::Message() << name << ", fault at point " << shape.at);
    check(normal, shape, run(shape));
  }
}

// One shape of fault; `at` is set for each point.
struct fault_case {
  const char* name;
  fault shape;
};

class ReadFault : public testing::TestWithParam<fault_case> {};

// The run stops at the failed read: it says why, computes nothing and writes no result line.
TEST_P(ReadFault, EndsTheRunWithItsReason) {
  at_every_point(GetParam().name, GetParam().shape,
                 [](const run_result& normal, const fault& f, const run_result& r) {
                   EXPECT_EQ(r.status, input_failed_status);
                   EXPECT_EQ(r.err, cannot_read_input + reason(f.error) + "）。\n");
                   EXPECT_EQ(r.events, cut_after(normal.events, event_kind::read, f.at));
                   EXPECT_EQ(count_of(r.events, event_kind::compute), 0u);
                 });
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadFault,
                         testing::Values(fault_case{"InputOutputError", {event_kind::read, 0, EIO}},
                                         fault_case{"IsADirectory", {event_kind::read, 0, EISDIR}},
                                         fault_case{"BadDescriptor", {event_kind::read, 0, EBADF}}),
                         case_name());

class WriteFault : public testing::TestWithParam<fault_case> {};

// The run stops at the failed delivery: nothing more is asked, computed or written.
TEST_P(WriteFault, EndsTheRunAtOnce) {
  at_every_point(GetParam().name, GetParam().shape,
                 [](const run_result& normal, const fault& f, const run_result& r) {
                   // The failed delivery itself is not in the log: it delivered nothing.
                   std::vector<event> want = cut_after(normal.events, event_kind::delivery, f.at);
                   want.pop_back();
                   EXPECT_EQ(r.events, want);
                   if (f.error == EPIPE) {
                     EXPECT_EQ(r.status, reader_gone_status);
                     EXPECT_EQ(r.err, "") << "a reader that went away is not told about";
                     return;
                   }
                   EXPECT_EQ(r.status, output_failed_status);
                   EXPECT_EQ(r.err, cannot_write_output + reason(f.error) + "）。\n");
                 });
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteFault,
    testing::Values(fault_case{"NoSpace", {event_kind::delivery, 0, ENOSPC}},
                    fault_case{"NoSpaceByteAtATime", {event_kind::delivery, 0, ENOSPC, 1}},
                    fault_case{"NoSpaceSevenBytesAtATime", {event_kind::delivery, 0, ENOSPC, 7}},
                    fault_case{"BrokenPipe", {event_kind::delivery, 0, EPIPE}},
                    fault_case{"BrokenPipeByteAtATime", {event_kind::delivery, 0, EPIPE, 1}},
                    fault_case{"ShortWithoutReason", {event_kind::delivery, 0, 0}},
                    fault_case{"ShortWithoutReasonByteAtATime", {event_kind::delivery, 0, 0, 1}}),
    case_name());

class AllocationFault : public testing::TestWithParam<fault_case> {};

// Memory that runs out anywhere ends the run with status 2 and one line, written without
// allocating; in the computation, after the progress line, the line names the count.
TEST_P(AllocationFault, EndsTheRunWithOneLine) {
  at_every_point(
      GetParam().name, GetParam().shape,
      [](const run_result& normal, const fault&, const run_result& r) {
        EXPECT_EQ(r.status, out_of_memory_status);
        const bool in_computation =
            count_of(r.events, event_kind::compute) == 0 && r.out == prompts + progress(100);
        EXPECT_EQ(r.err, in_computation ? out_of_memory(100) : "qelvaris：内存不足，无法继续。\n");
        EXPECT_EQ(r.out, normal.out.substr(0, r.out.size()));
        EXPECT_EQ(r.out.find(found_at(61)), std::string::npos);
      });
}

INSTANTIATE_TEST_SUITE_P(Allocations, AllocationFault,
                         testing::Values(fault_case{"Once", {event_kind::compute, 0, 0}},
                                         fault_case{"FromThenOn",
                                                    {event_kind::compute, 0, 0, 4096, true}}),
                         case_name());

// When the error stream cannot be written either, the status alone still tells, and the run
// still stops where the first fault struck.
struct unwritable_error_case {
  const char* name;
  fault shape;
  int status;
};

class UnwritableErrorStream : public testing::TestWithParam<unwritable_error_case> {};

TEST_P(UnwritableErrorStream, LeavesTheStatusToTell) {
  const unwritable_error_case& c = GetParam();
  const run_result normal = run({});
  const run_result r = run(c.shape);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
  std::vector<event> want = cut_after(normal.events, c.shape.kind, c.shape.at);
  if (c.shape.kind == event_kind::delivery) {
    want.pop_back();  // the failed delivery delivered nothing
  }
  EXPECT_EQ(r.events, want);
}

INSTANTIATE_TEST_SUITE_P(Faults, UnwritableErrorStream,
                         testing::Values(unwritable_error_case{"ReadFails",
                                                               {.kind = event_kind::read,
                                                                .at = 2,
                                                                .error = EIO,
                                                                .error_stream_fails = true,
                                                                .error_stream_error = ENOSPC},
                                                               3},
                                         unwritable_error_case{"WriteFails",
                                                               {.kind = event_kind::delivery,
                                                                .at = 2,
                                                                .error = ENOSPC,
                                                                .error_stream_fails = true,
                                                                .error_stream_error = EBADF},
                                                               4},
                                         unwritable_error_case{"ErrorStreamWritesNothing",
                                                               {.kind = event_kind::delivery,
                                                                .at = 3,
                                                                .error = EIO,
                                                                .error_stream_fails = true,
                                                                .error_stream_error = 0},
                                                               4}),
                         case_name());

}  // namespace
