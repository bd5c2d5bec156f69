#include "engine/QrnItemState.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, TQrnState state) { return out << QrnStateNumber(state); }

std::ostream& operator<<(std::ostream& out, TQrnBlobState state) { return out << QrnStateNumber(state); }
