#include "os/free_memory.h"

#include <cstdlib>   // tells whether this is the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantelo {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace vantelo
