#include "platform/fine.h"
#include "net/address/address.h"
