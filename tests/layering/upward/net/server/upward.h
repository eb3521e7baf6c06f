#pragma once

#include "app/slide.h"
#include "capture/screen_grabber.h"
#include "net/server/fine.h"
#include "os/fine.h"
#include "toolkit/label.h"
