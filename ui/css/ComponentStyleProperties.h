#pragma once

#include "ui/css/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::simple_css
{

/** The entries of a component's property set that CSS styling reads ("style", "inline-style",
    "class", "id", "custom-type"). Every write drops the component's cached sheet, so styled
    interfaces use these instead of touching the properties directly.
*/
struct ComponentStyleProperties
{
    /** Stores the text as "style" unless the component has one already. */
    static void setInlineStyle (juce::Component& c, const juce::String& code);

    static void appendInlineStyle (juce::Component& c, const juce::String& code);

    /** Classes and the id from selector texts (".a", "#b"); duplicates and blanks are dropped. */
    static void writeSelectorsToProperties (juce::Component& c, const juce::StringArray& selectors);

    static void writeClassSelectors (juce::Component& c, const std::vector<Selector>& classes, bool keepExisting);

    static void setCustomType (juce::Component& c, const Selector& type);

    /** Drops the component's sheet from the cache of the nearest CSS root. */
    static void invalidateCache (juce::Component& c);

    //==============================================================================
    static Selector getTypeSelectorForComponent (juce::Component& c);
    static std::vector<Selector> getClassSelectorsForComponent (juce::Component& c);
    static Selector getIdSelectorForComponent (juce::Component& c);

    /** "type, #id, .class, ..." for diagnostics. */
    static juce::String describeComponentSelectors (juce::Component& c);

    /** Type, classes in order, then the id; each selector once. */
    static std::vector<Selector> getSelectorsForComponent (juce::Component& c);

    /** Appends the selector unless the list already matches everything, the selector matches
        everything and the list is not empty, or a selector of the same type and name is listed.
        Returns true when it was appended.
    */
    static bool addSelectorUnique (std::vector<Selector>& list, const Selector& s);
};

} // namespace orvo::simple_css
