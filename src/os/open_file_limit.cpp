#include "os/open_file_limit.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>

namespace vantelo {

namespace {

// Enough for a publishing step (the slide, the temporary file), a capture (the display's
// shared-memory segment), an error box (icons, fonts) and a file dialog at the same time.
constexpr int MOST_RESERVED = 64;

int softLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(INT_MAX))
        return INT_MAX;
    return int(limit.rlim_cur);
}

// A quarter of a small limit, so that the server still gets the larger part of it.
int descriptorReserve(int softLimit)
{
    return std::min(MOST_RESERVED, softLimit / 4);
}

} // namespace

void raiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

int serverDescriptorCeiling()
{
    const int limit = softLimit();
    return limit - descriptorReserve(limit);
}

int duplicateDescriptor(int fd)
{
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace vantelo
