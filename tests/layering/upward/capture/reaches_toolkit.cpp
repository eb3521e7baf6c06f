#include "capture/fine.h"
#include "toolkit/timer.h"
