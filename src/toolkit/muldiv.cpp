/*
 * Scales an integer by a ratio, working on magnitudes and putting the sign back last.
 */
#include "toolkit/muldiv.h"

#include <cstdlib>
#include <limits>

namespace vantelo {

int32_t MulDiv(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const int64_t product = int64_t(a) * int64_t(b);
    const bool negative = (product < 0) != (c < 0);
    const uint64_t num = uint64_t(std::llabs(product));
    const uint64_t den = uint64_t(std::llabs(int64_t(c)));
    // Half the divisor is added before dividing: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
    const uint64_t quotient = (num + den / 2) / den;
    const int64_t result = negative ? -int64_t(quotient) : int64_t(quotient);
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return int32_t(result);
}

} // namespace vantelo
