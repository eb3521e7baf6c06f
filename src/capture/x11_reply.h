#pragma once

// xcb hands out replies and errors in memory of malloc's that the caller frees.

#include <cstdlib>
#include <memory>

namespace vantelo {

struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

} // namespace vantelo
