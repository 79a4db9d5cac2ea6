#pragma once

#include "ui/css/StateWatcher.h"
#include "ui/css/StyleSheetCollection.h"

namespace orvo::simple_css
{

/** The base of a component that owns the style of the tree below it: its collection styles
    every component up to the next root, and ancestor matching and inheritance stop here. It
    also owns the transitions and shadow caches that the paint routines below it use.
*/
struct CSSRootComponent
{
    CSSRootComponent();
    virtual ~CSSRootComponent();

    /** A new provider of fonts, imports and images for this tree, owned by the caller. */
    virtual StyleSheet::Collection::DataProvider* createDataProvider()   { return nullptr; }

    /** The component itself or its nearest parent that is a root; null when there is none. */
    static CSSRootComponent* findInParents (juce::Component* c);

    Animator animator;
    StateWatcher stateWatcher;
    StyleSheet::Collection css;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CSSRootComponent)
};

} // namespace orvo::simple_css
