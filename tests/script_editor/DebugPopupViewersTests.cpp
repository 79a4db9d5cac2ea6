/*
 * Checks that clicking a buffer value in a debug view opens a plot, and that the plot is tied to
 * the owner of the script values shown in that view. The entry creates its popup through a factory
 * that is set process-wide by install(), so the first test clears it before looking at the
 * behaviour without one. The owner is searched for upwards from the clicked component, and the
 * plot opens even if there is none.
 */
#include "script_editor/DebugPopupViewers.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "script_editor/BufferViewer.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
    struct PopupProvider  : public ApiProviderBase
    {
        int getNumDebugObjects() const override                            { return entries.size(); }
        DebugInformationBase::Ptr getDebugInformation (int index) override { return entries[index]; }
        DebugInformationBase::List entries;
    };

    /** A view that is itself the owner of the script values it shows. */
    struct HolderComponent  : public juce::Component,
                              public ApiProviderBase::Holder
    {
        ApiProviderBase* getProviderBase() override                         { return &provider; }
        PopupProvider provider;
    };

    // The lambda holds its own copy of the value, and a buffer inside a var is reference counted,
    // so the entry keeps the buffer alive after the caller's var is gone.
    DebugInformationBase::Ptr makeEntry (const juce::var& v, const char* name)
    {
        return new LambdaValueInformation ([v] { return v; }, name, {}, 1, {});
    }

    juce::var makeBuffer (int size)
    {
        return juce::var (new juce::VariantBuffer (size));
    }

    // A single click at the component's origin, with the component as both the event's target and
    // its originator.
    juce::MouseEvent clickOn (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false);
    }
}

TEST (DebugPopupViewers, ABufferValueOpensAPlotBoundToTheOwnerOfTheClickedView)
{
    // The factory is static, so a test that ran earlier in the same process may have left one
    // behind, and the nullptr expected below would then fail.
    DebugInformation::setBufferViewerFactory (nullptr);

    HolderComponent owner;
    juce::Component child;
    // Being a child is enough for the search; nothing here is made visible or put on a desktop.
    owner.addChildComponent (child);

    auto entry = makeEntry (makeBuffer (16), "buf");
    EXPECT_EQ (entry->createPopupComponent (clickOn (child), &child), nullptr);

    DebugPopupViewers::install();

    std::unique_ptr<juce::Component> popup (entry->createPopupComponent (clickOn (child), &child));
    auto* viewer = dynamic_cast<BufferViewer*> (popup.get());
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getName(), "Graph Viewer: buf");
    // The plot has registered with the owner found above the clicked child, which is how it hears
    // of recompilations. The popup is declared after the owner and so is destroyed before it.
    EXPECT_EQ (owner.getNumRegisteredComponents(), 1);

    // An array of buffers is plotted as well.
    auto nested = makeEntry (juce::var (juce::Array<juce::var> { makeBuffer (4), makeBuffer (4) }), "pair");
    std::unique_ptr<juce::Component> second (nested->createPopupComponent (clickOn (child), &child));
    EXPECT_NE (dynamic_cast<BufferViewer*> (second.get()), nullptr);
}

TEST (DebugPopupViewers, FindsTheOwnerAmongTheAncestorsOrNone)
{
    HolderComponent owner;
    juce::Component middle, leaf, stray;
    owner.addChildComponent (middle);
    middle.addChildComponent (leaf);

    auto entry = makeEntry (makeBuffer (4), "buf");

    EXPECT_EQ (DebugPopupViewers::findHolder (&leaf, entry.get()), &owner);
    // The search begins with the component itself, so a view that owns its values is its own
    // answer.
    EXPECT_EQ (DebugPopupViewers::findHolder (&owner, entry.get()), &owner);
    // A component without a parent and a null component both end the search with nullptr.
    EXPECT_EQ (DebugPopupViewers::findHolder (&stray, entry.get()), nullptr);
    EXPECT_EQ (DebugPopupViewers::findHolder (nullptr, entry.get()), nullptr);

    // Without an owner the plot still opens; it just cannot follow a recompilation.
    DebugPopupViewers::install();
    std::unique_ptr<juce::Component> popup (entry->createPopupComponent (clickOn (stray), &stray));
    EXPECT_NE (dynamic_cast<BufferViewer*> (popup.get()), nullptr);
}

} // namespace orvo
