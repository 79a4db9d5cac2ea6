/*
 * Checks that calling the viewport's content callback throws away the menu bar's items, builds
 * them anew and lays them out again, using a small wrapper that counts its builds.
 */
#include "script_editor/WrapperWithMenuBarBase.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    /** A bar of one spacer and the bookmark box, counting how often it is built. */
    struct CountingWrapper  : public WrapperWithMenuBarBase
    {
        CountingWrapper() : WrapperWithMenuBarBase (new juce::Component())
        {
            // This has to run here and not in the base constructor, where the virtual call would
            // not reach this class's buildMenuBar().
            rebuildMenuBar();
            setSize (400, 300);
        }

        void buildMenuBar() override
        {
            ++numBuilds;
            addSpacer (10);
            addBookmarkComboBox();
        }

        bool hasContent() const override                         { return true; }
        int createBookmark() override                            { return -1; }
        void applyBookmark (const juce::StringArray&) override   {}
        juce::ValueTree getBookmarkTree() override               { return juce::ValueTree ("Bookmarks"); }
        void createButton (const juce::String&) override         {}

        int numBuilds = 0;
    };
}

TEST (WrapperWithMenuBarBase, TheViewportsCallbackBuildsTheBarAgain)
{
    CountingWrapper w;
    ASSERT_EQ (w.numBuilds, 1);
    ASSERT_EQ (w.getNumItems(), 2);
    // The safe pointer turns null when the box is deleted, which shows that the old item was
    // destroyed and not just detached.
    juce::Component::SafePointer<juce::Component> oldBox (w.getBookmarkBox());

    ASSERT_TRUE (w.getViewport().contentFunction != nullptr);
    w.getViewport().contentFunction (nullptr);

    EXPECT_EQ (w.numBuilds, 2);
    EXPECT_EQ (w.getNumItems(), 2) << "the old items went before the new ones came";
    EXPECT_EQ (oldBox.getComponent(), nullptr);
    ASSERT_NE (w.getBookmarkBox(), nullptr);
    // The box follows the 10-pixel spacer and one gap.
    EXPECT_EQ (w.getItem (1)->getX(), 10 + WrapperWithMenuBarBase::itemGap) << "laid out again";
}

} // namespace orvo
