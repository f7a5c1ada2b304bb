// The generator lives in rng.h, inline, so that the per-pixel callers pay no
// call for it; this unit only keeps the header compiled on its own.
#include "common/rng.h"
