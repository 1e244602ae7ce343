// Bodies bent along a curve at high quality (see dr_inst_simple.sh): the
// wyvern's body and tail, the crawler's segments.
#define SPLINE 1
#include "dr_inst_simple.sh"
