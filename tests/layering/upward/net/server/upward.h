#pragma once

#include "net/server/fine.h"
#include "app/slide.h"
