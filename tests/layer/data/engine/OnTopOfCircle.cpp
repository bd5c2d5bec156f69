#include "engine/CircleA.h"
