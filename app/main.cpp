#include <cstdlib>
#include <istream>
#include <new>
#include <ostream>

#include "console_window.h"
#include "dialogue.h"
#include "pi_decimals.h"
#include "standard_streams.h"
#include "system_calls.h"

namespace {

// Memory set aside at start and given back the moment an allocation fails. Throwing the
// std::bad_alloc that reports the failure takes a little heap itself, and a C++ runtime that
// cannot have it ends the process with SIGABRT. (libstdc++ keeps an emergency pool for this, but
// goes without it, silently, when the pool could not be had at start.) 16 KiB is far more than
// the one exception object the run then throws. A heap that cannot give even this much at start
// ends the run at once, with the out-of-memory line.
constexpr std::size_t reserve_size = 16 * 1024;
void* reserve = nullptr;

// The new-handler: operator new calls it when the heap has nothing for it.
void give_back_reserve_and_fail() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

int main() {
  ignore_signals_of_failed_writes();
  end_the_run_on_ctrl_c();
  // The stream buffers hold their bytes in arrays of their own: nothing here needs the heap, so
  // the dialogue can report even a heap that has nothing left to give.
  system_calls& system = this_system();
  standard_input_buffer input(system);
  standard_output_buffer output(system);
  standard_error_buffer error(system);
  std::istream in(&input);
  std::ostream out(&output);
  std::ostream err(&error);
  reserve = std::malloc(reserve_size);
  if (reserve == nullptr) {
    return report_out_of_memory(err);
  }
  std::set_new_handler(give_back_reserve_and_fail);
  const bool window_closes = console_closes_with_program(system);
  if (window_closes) {
    name_the_window(system);
  }
  const int status = run_dialogue(in, out, err, pi_decimals);
  // A double-clicked program's window would close with it, before its answer could be read.
  if (window_closes) {
    keep_window_until_a_key(out, [] { wait_for_a_key(this_system()); });
  }
  return status;
}
