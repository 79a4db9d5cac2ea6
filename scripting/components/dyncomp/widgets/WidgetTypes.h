#pragma once

#include "scripting/components/dyncomp/Factory.h"

namespace orvo::dyncomp
{

/** Gives a data's factory the creation functions of the widget types built here: "Button",
    "Slider", "ComboBox", "Label", "TextBox", "Panel", "Viewport", "FloatingTile" and the data
    editors "Table", "SliderPack" and "AudioFile". The script dynamic container calls it for
    every data it builds.
*/
void registerWidgetTypes (Factory& factory);

} // namespace orvo::dyncomp
