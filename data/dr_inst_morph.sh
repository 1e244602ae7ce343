// Morphing objects at high quality (see dr_inst_simple.sh): a bird's wing
// beat, the mana gatherer's pulse.
#define MORPH 1
#include "dr_inst_simple.sh"
