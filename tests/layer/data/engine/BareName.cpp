#include "Sibling.h"
#include "engine/Sibling.h"
