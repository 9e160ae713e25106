#include <istream>
#include <ostream>

#include "dialogue.h"
#include "pi_decimals.h"
#include "standard_streams.h"

int main() {
  prepare_standard_streams();
  // The stream buffers hold their bytes in arrays of their own: nothing here needs the heap, so
  // the dialogue can report even a heap that has nothing left to give.
  standard_input_buffer input;
  standard_output_buffer output;
  standard_error_buffer error;
  std::istream in(&input);
  std::ostream out(&output);
  std::ostream err(&error);
  return run_dialogue(in, out, err, pi_decimals);
}
