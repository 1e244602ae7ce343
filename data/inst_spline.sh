// Bodies bent along a curve at low quality (see inst_simple.sh): the
// wyvern's body and tail, the crawler's segments.
#define SPLINE 1
#include "inst_simple.sh"
