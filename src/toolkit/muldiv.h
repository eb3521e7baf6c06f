#pragma once

#include <cstdint>

namespace vantelo {

// a * b / c with a 64-bit intermediate, rounded to the nearest integer with halves away
// from zero, like the Windows function of that name. A zero divisor or a result outside
// the 32-bit range gives -1, as that function does, instead of a crash.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

} // namespace vantelo
