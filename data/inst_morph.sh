// Morphing objects at low quality (see inst_simple.sh): a bird's wing beat,
// the mana gatherer's pulse.
#define MORPH 1
#include "inst_simple.sh"
