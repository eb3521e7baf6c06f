#pragma once

namespace vantelo {

// Hands the memory that the allocator holds free back to the system. The allocator keeps
// what many connections freed for good, in pieces spread over its heap; after a crowd of
// viewers has gone, the program should shrink again.
void releaseFreeMemory();

} // namespace vantelo
