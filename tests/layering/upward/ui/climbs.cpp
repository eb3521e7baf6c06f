#include "../app/slide.h"
