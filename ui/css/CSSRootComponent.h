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

    /** The base of an object that the root's owner hands the root to keep. */
    struct OwnedObject
    {
        virtual ~OwnedObject() = default;
    };

    Animator animator;
    StateWatcher stateWatcher;
    StyleSheet::Collection css;

    /** Empty until the owner fills it; deleted with the root, while the collection, the state
        watcher and the animator still exist (weak references to the root are already cleared).
    */
    std::unique_ptr<OwnedObject> ownedObject;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CSSRootComponent)
};

} // namespace orvo::simple_css
