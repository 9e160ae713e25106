// Placeholder until the NEON lane operations are written.
#include "wavefront.h"

const sweep_kernel neon_kernel{nullptr, 0, nullptr};
