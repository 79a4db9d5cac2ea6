/*
 * Tests the script image component from both sides: script statements change it, and C++ getters
 * read back its pixels, bounds and properties. Each test starts from a newly built instrument and
 * compiles a short interface script before anything else, because the lookups and later statements
 * depend on the component that script creates. Statements run afterwards go to the same script
 * engine, so they can still use the constant I. The green 30 x 10 file differs in size and colour
 * from the placeholder, which is 50 x 50 by default, so a test can tell which of them is shown.
 */
#include "scripting/components/ScriptImage.h"

#include "engine/project/pools/PoolHelpers.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

using Image = ScriptingApi::Content::ScriptImage;

/** A script with the image "I" at (5, 6) and a 30 x 10 green PNG on disk. */
struct ScriptImageRig  : public ::testing::Test
{
    ScriptImageRig()
    {
        juce::Image green (juce::Image::ARGB, 30, 10, true);
        green.clear (green.getBounds(), juce::Colours::green);
        // The stream flushes and closes when the constructor ends, so the whole PNG is on disk
        // before a test body loads it.
        juce::FileOutputStream out (file.getFile());
        juce::PNGImageFormat().writeImageToStream (green, out);
    }

    void compileInterface (const juce::String& more = {})
    {
        // The extra statements follow the declaration, so they can already use I.
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("const var I = Content.addImage (\"I\", 5, 6);\n" + more));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Looks the component up again on each call, so no pointer is kept across a compile. The
    // result is null if there is no content, no component called I, or one of another type.
    Image* image()
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<Image*> (content->getComponentById ("I")) : nullptr;
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    void run (const juce::String& statements)
    {
        // The statements run on the test's own thread, so the script lock is held until they have
        // finished.
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    juce::String path() const       { return file.getFile().getFullPathName(); }

    ScriptProcessorInstrument instrument;
    juce::TemporaryFile file { ".png" };
};

} // namespace

TEST_F (ScriptImageRig, ANewImageHasItsDefaultsAndShowsTheMissingPlaceholder)
{
    compileInterface();
    ASSERT_NE (image(), nullptr);
    EXPECT_EQ (image()->getObjectName().toString(), "ScriptImage");

    struct Case { const char* id; juce::var value; int index; };
    // The entries from alpha to popupOnRightClick take indexes 29 to 36 without a gap, so a
    // property inserted among them shifts the later ones and fails here.
    const Case cases[] = {
        { "x", 5, 4 }, { "y", 6, 5 }, { "width", 50, 6 }, { "height", 50, 7 }, { "saveInPreset", false, 17 },
        { "alpha", 1.0, 29 }, { "fileName", "", 30 }, { "offset", 0, 31 }, { "scale", 1.0, 32 }, { "blendMode", "Normal", 33 },
        { "allowCallbacks", false, 34 }, { "popupMenuItems", "", 35 }, { "popupOnRightClick", true, 36 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (eval (juce::String ("I.get (\"") + c.id + "\")"), c.value) << c.id;
        EXPECT_EQ (image()->getIndexForId (c.id), c.index) << c.id;
    }

    const auto shown = image()->getImage();
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 50, 50));
    // Comparing with a freshly made placeholder of the same size keeps the test independent of how
    // the placeholder is drawn.
    EXPECT_EQ (shown.getPixelAt (5, 5), PoolHelpers::createMissingImage (50, 50).getPixelAt (5, 5));

    for (const auto* id : { "bgColour", "itemColour", "itemColour2", "max", "min", "defaultValue", "textColour", "macroControl",
                            "automationID", "linkedTo" })
        EXPECT_TRUE (image()->isPropertyDeactivated (id)) << id;

    EXPECT_FALSE (image()->isPropertyDeactivated ("isPluginParameter"));
}

TEST_F (ScriptImageRig, TheMissingPlaceholderOfAHugeComponentStaysWithinTheImageBounds)
{
    // The placeholder is sized to the component: 100000 x 100000 asked for 40 GB of pixels.
    compileInterface();

    // Width and height are script source pasted into the set calls, which lets a case use an
    // expression such as Math.sqrt (-1) to produce NaN.
    struct Case { const char* width; const char* height; juce::Rectangle<int> expected; };
    // Each side is limited on its own to 1 to 8192: 9000 x 10 gives 8192 x 10, -5 x 0 gives 1 x 1,
    // and NaN counts as 1. The largest result, at 4 bytes per pixel, takes 256 MiB.
    const Case cases[] = { { "9000", "10", { 0, 0, 8192, 10 } }, { "100000", "100000", { 0, 0, 8192, 8192 } },
                           { "-5", "0", { 0, 0, 1, 1 } }, { "Math.sqrt (-1)", "40", { 0, 0, 1, 40 } }, { "20", "30", { 0, 0, 20, 30 } } };

    // The cases share one component, so the final 20 x 30 also shows that an ordinary size works
    // again after the limited ones.
    for (const auto& c : cases)
    {
        run (juce::String ("I.set (\"width\", ") + c.width + "); I.set (\"height\", " + c.height + ");");
        EXPECT_EQ (image()->getImage().getBounds(), c.expected) << c.width << " x " << c.height;
    }
}

TEST_F (ScriptImageRig, SetImageFileLoadsThePoolImageAndAnEmptyTextClearsIt)
{
    compileInterface();
    run ("I.setImageFile (\"" + path() + "\", false);");

    auto shown = image()->getImage();
    // A loaded image keeps the size of its file and is not stretched to the component's 50 x 50.
    EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 30, 10));
    EXPECT_EQ (shown.getPixelAt (3, 3), juce::Colours::green);
    EXPECT_EQ (eval ("I.get (\"fileName\")").toString(), path());
    EXPECT_EQ (image()->getDebugValue(), path());

    run ("I.setImageFile (\"\", false);");
    EXPECT_EQ (eval ("I.get (\"fileName\")").toString(), "");
    EXPECT_EQ (image()->getDebugValue(), "");
    EXPECT_EQ (image()->getImage().getPixelAt (5, 5), PoolHelpers::createMissingImage (50, 50).getPixelAt (5, 5));

    // Setting the property loads as well.
    run ("I.set (\"fileName\", \"" + path() + "\");");
    EXPECT_EQ (image()->getImage().getPixelAt (3, 3), juce::Colours::green);
}

TEST_F (ScriptImageRig, BlendModesAreFoundByTheirExactNames)
{
    compileInterface ("I.setImageFile (\"" + path() + "\", false);");

    // The index is the position in the blendMode options, or -1 when no name matches exactly,
    // including case.
    struct Case { const char* name; int index; bool blank; };
    const Case cases[] = {
        { "Multiply", 3,  false },
        { "Normal",   0,  false },
        { "Phoenix",  24, false },
        { "multiply", -1, true },    // not found: a blank image of the loaded size
    };

    for (const auto& c : cases)
    {
        run (juce::String ("I.set (\"blendMode\", \"") + c.name + "\");");
        EXPECT_EQ (image()->getBlendModeIndex(), c.index) << c.name;

        const auto shown = image()->getImage();
        EXPECT_EQ (shown.getBounds(), juce::Rectangle<int> (0, 0, 30, 10)) << c.name;

        if (c.blank)
        {
            // Zero ARGB means fully transparent, so nothing of the green file shows through even
            // though its size is kept.
            EXPECT_EQ (shown.getPixelAt (3, 3).getARGB(), 0u) << c.name;
        }
        else if (c.index == 0)
        {
            // Multiply ran before this case, so the green pixel also proves that returning to
            // Normal restores the loaded image. For Multiply and Phoenix only the bounds are
            // checked.
            EXPECT_EQ (shown.getPixelAt (3, 3), juce::Colours::green) << c.name;
        }
    }

    // With 25 options the last index is 24, which is the one expected for Phoenix above.
    EXPECT_EQ (image()->getOptionsForProperty ("blendMode").size(), 25);
    EXPECT_EQ (image()->getOptionsForProperty ("blendMode")[3], "Multiply");
}

TEST_F (ScriptImageRig, PopupItemsDropEmptyLinesAndTheOptionsListTheCallbackLevels)
{
    // The doubled backslashes leave \n for the script to turn into line breaks, so the stored text
    // has an empty middle line.
    compileInterface ("I.set (\"popupMenuItems\", \"First\\n\\nLast\");");
    EXPECT_EQ (image()->getPopupItemList(), juce::StringArray ({ "First", "Last" }));

    run ("I.set (\"popupMenuItems\", \"\");");
    EXPECT_TRUE (image()->getPopupItemList().isEmpty());

    EXPECT_EQ (image()->getOptionsForProperty ("allowCallbacks"),
               juce::StringArray ({ "No Callbacks", "Context Menu", "Clicks Only", "Clicks & Hover", "Clicks, Hover & Dragging", "All Callbacks" }));
    EXPECT_EQ (image()->getOptionsForProperty ("fileName")[0], "Load new File");
}

TEST_F (ScriptImageRig, SetAlphaStoresTheAlphaLikeAnyProperty)
{
    compileInterface ("I.setAlpha (0.5);");
    EXPECT_DOUBLE_EQ ((double) eval ("I.get (\"alpha\")"), 0.5);
    // The tree must hold alpha itself, as reading it through get also works for a default that was
    // never set.
    EXPECT_TRUE (image()->getPropertyValueTree().hasProperty ("alpha"));
}

TEST_F (ScriptImageRig, ALayoutNodeOfTheTypeBuildsAnImageThatLoadsItsStoredFile)
{
    compileInterface();

    juce::ValueTree node ("Component");
    // setProperty returns the tree it was called on, so the whole chain fills this one node.
    node.setProperty ("type", "ScriptImage", nullptr).setProperty ("id", "Stored", nullptr)
        .setProperty ("x", 1, nullptr).setProperty ("y", 2, nullptr).setProperty ("fileName", path(), nullptr);

    juce::ValueTree tree ("ContentProperties");
    tree.appendChild (node, nullptr);

    auto* content = instrument.script->getContent();
    ASSERT_TRUE (content->resetContentProperties (tree, true).wasOk());

    // The script never declares Stored, so finding it proves that the component was built from the
    // node.
    auto* stored = dynamic_cast<Image*> (content->getComponentById ("Stored"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getImage().getPixelAt (3, 3), juce::Colours::green);
}

} // namespace orvo::testing
