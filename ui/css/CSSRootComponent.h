#pragma once

#include "ui/css/StyleSheetCollection.h"

namespace orvo::simple_css
{

/** The base of a component that owns the style of the tree below it: its collection styles
    every component up to the next root, and ancestor matching and inheritance stop here.
*/
struct CSSRootComponent
{
    virtual ~CSSRootComponent() = default;

    /** The component itself or its nearest parent that is a root; null when there is none. */
    static CSSRootComponent* findInParents (juce::Component* c);

    StyleSheet::Collection css;
};

} // namespace orvo::simple_css
