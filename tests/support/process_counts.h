#pragma once

namespace vantelo::test {

// Entries of /proc/self/fd and /proc/self/task: what a session left open behind it shows here.
int openDescriptors();
int runningThreads();

} // namespace vantelo::test
