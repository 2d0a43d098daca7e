// The prefab properties panels: small modules whose controls edit one owner component's value,
// built into the program as "MODULE" resources 184 to 188 (model/resources/PrefabPanels.cpp
// holds their bytes; CreateModuleFromResource reads them). Each is built here from the
// factory's own components and written with the module writer, so that the resources can be
// made again (zv-make-prefabs) and checked against the stored bytes.
//
// | Resource | Caption         | Module pins (index: type)                  | Controls                      |
// |----------|-----------------|--------------------------------------------|-------------------------------|
// | 184      | "EditControl"   | in 0 String; out 0 String                  | an Edit Control on in 0's text|
// | 185      | "ColourControl" | in 0 Colour; out 0 Colour                  | a swatch that opens a Colour  |
// |          |                 |                                            | Dialog                        |
// | 186      | "PushButton"    | out 0 Trigger                              | a button: a press is a trigger|
// | 187      | "CheckBox"      | in 0 Float (the owner's Boolean); out 0    | a box with a tick; a press    |
// |          |                 | Float (the Boolean inverted at the press)  | sends the value inverted      |
// | 188      | "Drop List"     | in 0 Int, 1 and 2 String (unused), 3 String| a Popup List Control of in 3's|
// |          |                 | (the options); out 0 Int                   | options, selecting in 0       |
//
// Every panel shows its controls on a "GUI Object" fed by a wireless receiver captioned
// "Properties", which the owner's properties panel reaches.
//
// Resource layout: int32 length of what follows the 6-byte header; uint16 format version
// (the program's current one); int16 type id 1 and the module record.
#pragma once

#include <vector>

#include "platform/String.h"
#include "platform/Types.h"

class CInstModule;
class CSynth;

// The resource ids of the prefab panels, in order.
extern const int kPrefabPanelIds[5];

// The panel of the resource id as a parentless module of the engine (the caller owns it);
// null for an id that is not a prefab panel.
CInstModule* BuildPrefabPanel(CSynth& engine, int resourceId);

// The resource bytes of a module: header, type id 1, module record.
std::vector<BYTE> WritePrefabResource(CInstModule* module);

// The C++ source of model/resources/PrefabPanels.cpp for the given resources (id, bytes).
CString PrefabSource(const std::vector<std::pair<int, std::vector<BYTE>>>& resources);
