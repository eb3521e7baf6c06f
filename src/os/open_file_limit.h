#pragma once

// The number of files the program may have open at once. The usual soft limit of 1,024 is
// used up by as many viewers, and a program out of descriptors cannot even talk to its
// display any more; so the limit is raised at start, and the web server leaves the last
// descriptors to the rest of the program.

namespace vantelo {

// Raises the soft limit on open files to the hard one, as servers do. A refusal leaves
// the limit as it was: the reserve below still keeps the program alive.
void raiseOpenFileLimit();

// The first descriptor number the web server must not keep. Descriptors are handed out
// lowest first, so while the server holds only numbers below this one, the numbers from
// here up to the soft limit stay free for the program's own files, its display connection
// and its address client.
int serverDescriptorCeiling();

// A second descriptor for the same open file under the lowest number free now (-1 when
// there is none), so that a connection accepted into the reserve can move below the
// ceiling once a place there has been given up.
int duplicateDescriptor(int fd);

} // namespace vantelo
