// Connector indices of the components the program's own built designs (the demo, the prefab
// properties panels) link, as the symbol catalog lays them out.
#pragma once

namespace pins {

const int kView = 0;        // View input and output 0 of every View-chain member
const int kShapeArea = 1;   // Filled Rectangle: Area, Colour
const int kShapeColour = 2;
const int kRedrawNow = 1;   // Redraw: the trigger that repaints at once

}  // namespace pins
