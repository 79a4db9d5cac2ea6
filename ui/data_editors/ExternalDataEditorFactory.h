#pragma once

#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/ui/PathFactory.h"
#include "engine/processors/base/ExternalDataHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kurn
{

/** Makes the editor component of a complex data object that a node or module shows: a table
    editor, a slider pack, an audio-file display (or the multi-sample editor when the buffer
    can load more than one kind of set), a filter graph, or whatever a ring buffer's property
    object creates (the AHDSR graphs for the envelope properties). The engine side knows only
    the data, so the editors are made here, on the interface side.
*/
struct ExternalDataEditorFactory
{
    /** A new editor attached to the object, owned by the caller; null for another class. */
    static juce::Component* createEditor (orvo::ComplexDataUIBase* object);
};

//==============================================================================
/** One icon per complex data type: "table", "sliderpack", "audiofile", "filter" and
    "displaybuffer".
*/
struct ExternalData::Factory  : public orvo::PathFactory
{
    /** The icon of that exact (lower-case) name; any other name gives an empty path. */
    juce::Path createPath (const juce::String& id) override;

    static const juce::StringArray& getIconNames();
};

} // namespace kurn
