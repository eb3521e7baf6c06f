#include "image/fine.h"
#include "toolkit/label.h"
