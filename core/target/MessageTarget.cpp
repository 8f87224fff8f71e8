#include "core/target/MessageTarget.h"
// The interface has no code of its own; this file gives the area its library.
