// Layout faults in a probed frame: a control cut by its window's right edge,
// or two controls on top of one another where they show (a shared edge is
// not an overlap, one control noted under two labels is one control, and
// what is scrolled away is not shown). Controls noted by hand, without a clip
// rectangle, are left out.
//
//   for (const std::string& fault : layout_faults(probe)) ADD_FAILURE() << fault;
#pragma once

#include "app/ui.h"

#include <string>
#include <vector>

// One sentence per fault, naming the controls and their rectangles.
std::vector<std::string> layout_faults(const WidgetProbe& probe);
