/*
 * Returns VANTELO_VERSION as a Latin-1 view, without copying the text.
 */
#include "ui/program_version.h"

namespace vantelo {

QLatin1String programVersion() { return QLatin1String(VANTELO_VERSION); }

} // namespace vantelo
