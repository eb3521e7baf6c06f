#include "os/errors.h"
