#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Implemented by look-and-feels that draw components from a style sheet. Editors that make
    their own child components give them the style classes the sheets name through it, without
    knowing the style-sheet code.
*/
class StyleClassWriter
{
public:
    virtual ~StyleClassWriter() = default;

    /** Adds the class (a name without the dot) to the classes the component has. */
    virtual void addStyleClass (juce::Component& c, const juce::String& className) = 0;
};

} // namespace orvo
