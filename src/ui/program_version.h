#pragma once

#include <QLatin1String>

namespace vantelo {

// The version this build is of, as the project names it ("1.6").
QLatin1String programVersion();

} // namespace vantelo
