#include "engine/CircleB.h"
#include "engine/CircleA.h"
