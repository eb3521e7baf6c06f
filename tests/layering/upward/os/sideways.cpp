#include "net/address/address.h"
#include "os/fine.h"
