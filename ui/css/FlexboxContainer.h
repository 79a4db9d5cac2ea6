#pragma once

#include "ui/css/StyleSheetCollection.h"

namespace orvo::simple_css
{

/** The second base of every flexbox-like component: what a parent flexbox and the owners
    of styled trees ask of it.
*/
struct FlexboxContainer
{
    virtual ~FlexboxContainer() = default;

    /** Gives the container's component a default inline style (only when it has none yet). */
    virtual void setInlineStyle (const juce::String& css) = 0;

    /** Takes the sheets of the container and its children from the collection. */
    virtual void setCSS (StyleSheet::Collection& collection) = 0;

    virtual void addFlexItem (juce::Component& c) = 0;
    virtual void removeFlexItem (juce::Component& c) = 0;

    /** Applies the sheets' visibility and lays the children out again. */
    virtual void rebuildLayout() = 0;

    /** Set by every rebuild so that the next layout reaches nested containers even where
        their bounds stay the same.
    */
    bool forceChildLayout = true;
};

/** A component whose "auto" width or height follows the size of a text. */
struct ComponentWithAutoTextSize
{
    virtual ~ComponentWithAutoTextSize() = default;

    virtual juce::String getTextForAutoSize() = 0;
};

} // namespace orvo::simple_css
