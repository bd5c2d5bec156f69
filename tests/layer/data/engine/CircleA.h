#include "engine/CircleB.h"
