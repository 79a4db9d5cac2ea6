/*
 * Checks the order in which a root is torn down: an object handed to the root reads it from its
 * own destructor and reports through references that the test inspects once the root's scope has
 * closed.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    struct OwningRoot  : public juce::Component, public CSSRootComponent {};

    /** Records, as it is deleted, whether the root's collection was still usable and whether
        weak references to the root were already cleared.
    */
    struct Watcher  : public CSSRootComponent::OwnedObject
    {
        Watcher (CSSRootComponent& r, bool& deleted, bool& sawCollection, bool& sawRootCleared)
            : root (r), weakRoot (&r), wasDeleted (deleted), collectionAlive (sawCollection), rootCleared (sawRootCleared)
        {
        }

        ~Watcher() override
        {
            wasDeleted = true;
            collectionAlive = root.css.isNotEmpty();
            rootCleared = weakRoot.get() == nullptr;
        }

        CSSRootComponent& root;
        juce::WeakReference<CSSRootComponent> weakRoot;
        bool& wasDeleted;
        bool& collectionAlive;
        bool& rootCleared;
    };
}

TEST (CSSRootComponent, TheOwnedObjectIsEmptyAtFirstAndDeletedWithTheRootBeforeItsCollection)
{
    // Declared outside the root's scope because the watcher writes to them while the root is being
    // destroyed.
    bool deleted = false, sawCollection = false, sawRootCleared = false;

    {
        OwningRoot root;
        EXPECT_EQ (root.ownedObject, nullptr);

        Parser p ("div { color: red; }");
        p.parse();
        // The collection has to hold a sheet, since the watcher takes isNotEmpty() as its sign
        // that the collection is still usable.
        root.css = p.getCSSValues();
        root.ownedObject = std::make_unique<Watcher> (root, deleted, sawCollection, sawRootCleared);
        EXPECT_FALSE (deleted);
    }

    EXPECT_TRUE (deleted);
    EXPECT_TRUE (sawCollection);
    EXPECT_TRUE (sawRootCleared);
}
