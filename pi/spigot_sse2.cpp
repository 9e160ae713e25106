// Placeholder until the SSE2 lane operations are written.
#include "wavefront.h"

const sweep_kernel sse2_kernel{nullptr, 0, nullptr};
