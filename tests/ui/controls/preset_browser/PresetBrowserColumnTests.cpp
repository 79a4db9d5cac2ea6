/*
 * Drives a whole PresetBrowser on a temporary preset folder and checks its columns, search, tags,
 * favourites, layout, menu and listeners. The fixture writes five small presets, answers message
 * windows without showing them and gives each test a fresh browser; namesOf() and select() read
 * and move the columns, and clickAt() builds the mouse events. Many checks follow the same path: a
 * selection, filter or file change goes in, and the names in the preset column come out. Where a
 * result arrives through the message queue, the test has to run the message loop before it looks.
 * State on disk counts as much as state in the browser, so several tests read the favourites file
 * back or open a second browser on the same folder.
 */
#include "ui/controls/preset_browser/PresetBrowser.h"
#include "ui/controls/preset_browser/PresetFavorites.h"
#include "engine/main_controller/presets/PresetBrowserFiles.h"
#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace orvo
{
namespace
{

/** A browser on a temporary "User Presets" folder with two banks of categories and one
    preset directly in the root; every question is answered with OK.
*/
class PresetBrowserColumns  : public ::testing::Test
{
protected:
    // The files have to exist before setRootFolder(), as the tests expect the columns to be filled
    // from the start without a rebuild.
    PresetBrowserColumns()
    {
        root.createDirectory();

        for (const auto* path : { "Keys/Piano/Grand.preset", "Keys/Organ/Drawbar.preset", "Keys/Organ/Church.preset",
                                  "Synth/Lead/Saw.preset", "Loose.preset" })
            writePreset (root.getChildFile (path));

        // The provider is static, so it applies to every message window in the process until the
        // destructor clears it.
        MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&)
        {
            return juce::var (true);
        });

        browser = std::make_unique<PresetBrowser> (&processor);
        browser->setRootFolder (root);
    }

    ~PresetBrowserColumns() override
    {
        // The browser goes first, while the processor it points to and the folder it shows still
        // exist.
        browser = nullptr;
        MessageWithIcon::setAnswerProvider ({});
        // Deletes the uniquely named parent, not just the root, so files that tests place beside
        // "User Presets" go as well.
        root.getParentDirectory().deleteRecursively();
    }

    // Creates the missing folders on the way. The preset is only an empty root element with a
    // version, so it carries no tags.
    static void writePreset (const juce::File& f)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\"/>\n");
    }

    /** The names a column shows, joined with commas. */
    juce::String namesOf (int level)
    {
        juce::StringArray names;

        for (const auto& f : browser->getColumn (level).getFiles())
            names.add (f.getFileNameWithoutExtension());

        return names.joinIntoString (",");
    }

    // Takes a path relative to the root and goes through the column's own selection, the same
    // state the following columns are filled from.
    void select (int level, const char* relativePath)
    {
        browser->getColumn (level).setSelectedFile (root.getChildFile (relativePath));
    }

    // A single click without modifier keys or dragging, with c as both the receiving and the
    // originating component. The position is relative to c, and press and release share one place
    // and time.
    static juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false);
    }

    // The Uuid keeps parallel or aborted runs apart. The extra "User Presets" level leaves room
    // for files outside the root that are still inside the folder the destructor deletes.
    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("PresetBrowserColumns-" + juce::Uuid().toString())
                          .getChildFile ("User Presets") };
    // Declared before the browser because the browser is given its address; members are destroyed
    // in reverse order, so the processor outlives it.
    testing::TestInstrumentProcessor processor;
    std::unique_ptr<PresetBrowser> browser;
};

using Level = PresetBrowserColumn::Level;

TEST_F (PresetBrowserColumns, TheColumnsShowTheBankCategoryAndPresetLevelsOfTheSelection)
{
    // One selection and the names expected in all three columns after it. The steps build on each
    // other, since the same browser runs through them.
    struct Step { int level; const char* select; const char* banks; const char* categories; const char* presets; };

    const Step steps[] =
    {
        { -1, nullptr,        "Keys,Synth", "",            "Church,Drawbar,Grand,Loose,Saw" },
        { Level::bankLevel, "Keys", "Keys,Synth", "Organ,Piano", "Church,Drawbar,Grand" },
        { Level::categoryLevel, "Keys/Organ", "Keys,Synth", "Organ,Piano", "Church,Drawbar" },
        { Level::bankLevel, "Synth", "Keys,Synth", "Lead",    "Saw" },
    };

    for (const auto& s : steps)
    {
        // The first step selects nothing: without a bank the category column is empty, while the
        // preset column lists every preset below the root, including the one outside any bank. In
        // the last step the new bank drops the category picked before it, so Saw shows although
        // Lead was never selected.
        if (s.select != nullptr)
            select (s.level, s.select);

        EXPECT_EQ (namesOf (Level::bankLevel), s.banks) << s.select;
        EXPECT_EQ (namesOf (Level::categoryLevel), s.categories) << s.select;
        EXPECT_EQ (namesOf (Level::presetLevel), s.presets) << s.select;
    }

    // The column's items are the entries' full paths.
    ASSERT_EQ (browser->getColumn (Level::presetLevel).getItems().size(), 1);
    EXPECT_EQ (browser->getColumn (Level::presetLevel).getItems()[0].toString(),
               root.getChildFile ("Synth/Lead/Saw.preset").getFullPathName());
}

TEST_F (PresetBrowserColumns, FewerColumnsDropTheBankLevelFirst)
{
    PresetBrowser::Options o;
    // With two columns the category column lists the root's own folders, so the banks appear there
    // and the category level has no column of its own.
    o.numColumns = 2;
    browser->setOptions (o);

    EXPECT_FALSE (browser->getColumn (Level::bankLevel).isVisible());
    EXPECT_TRUE (browser->getColumn (Level::categoryLevel).isVisible());
    EXPECT_EQ (namesOf (Level::categoryLevel), "Keys,Synth");

    // Saw lies one folder deeper, in Synth/Lead, so the preset column has to collect from the
    // subfolders of the selection too.
    select (Level::categoryLevel, "Synth");
    EXPECT_EQ (namesOf (Level::presetLevel), "Saw");

    // A single column has nothing left to narrow it. The earlier selection of Synth must not go on
    // filtering, and all five presets return.
    o.numColumns = 1;
    browser->setOptions (o);

    EXPECT_FALSE (browser->getColumn (Level::categoryLevel).isVisible());
    EXPECT_EQ (namesOf (Level::presetLevel), "Church,Drawbar,Grand,Loose,Saw");
    EXPECT_EQ (browser->getColumn (Level::presetLevel).getBounds().getWidth(), browser->getWidth());
}

TEST_F (PresetBrowserColumns, TheColumnsShareTheWidthByTheirRatios)
{
    PresetBrowser::Options o;
    o.columnWidthRatios = { 0.25, 0.25, 0.5 };
    browser->setOptions (o);

    // A quarter of 810 is 202.5, which becomes 202. The half pixels lost this way must not leave a
    // gap, which is why the last column has to end exactly at the browser's right edge.
    EXPECT_EQ (browser->getColumn (Level::bankLevel).getWidth(), 810 / 4);
    EXPECT_NEAR (browser->getColumn (Level::presetLevel).getWidth(), 405, 1);
    EXPECT_EQ (browser->getColumn (Level::presetLevel).getRight(), browser->getWidth());

    // A ratio list that does not give every column a positive share gives equal shares.
    o.columnWidthRatios = { 1.0, 0.0 };
    browser->setOptions (o);
    EXPECT_NEAR (browser->getColumn (Level::bankLevel).getWidth(), 270, 1);
}

TEST_F (PresetBrowserColumns, HugeOrTinyRatiosShareTheWidthLikeTheirProportions)
{
    // The largest double is about 1.8e308, so adding the first two rows up directly overflows and
    // every share would become zero. The last row holds subnormal numbers, where 4 of 16 parts
    // must still come out as a quarter: 810 / 4 = 202.5.
    const struct { juce::Array<juce::var> ratios; int bankWidth; } cases[] = {
        { { 1.0e308, 1.0e308, 1.0e308 }, 270 },
        { { 0.8e308, 0.8e308, 1.6e308 }, 202 },     // the sum alone would be infinite
        { { 4.0e-320, 4.0e-320, 8.0e-320 }, 202 },
    };

    for (const auto& c : cases)
    {
        PresetBrowser::Options o;
        o.columnWidthRatios = c.ratios;
        browser->setOptions (o);

        EXPECT_NEAR (browser->getColumn (Level::bankLevel).getWidth(), c.bankWidth, 1) << (double) c.ratios[0];
        EXPECT_NEAR (browser->getColumn (Level::categoryLevel).getWidth(), c.bankWidth, 1) << (double) c.ratios[0];
        // However the shares are rounded, the last column closes the row at the right edge.
        EXPECT_EQ (browser->getColumn (Level::presetLevel).getRight(), browser->getWidth());
    }
}

TEST_F (PresetBrowserColumns, ANewPresetGoesIntoTheSelectedCategory)
{
    select (Level::bankLevel, "Keys");
    select (Level::categoryLevel, "Keys/Piano");

    // Only a name is passed. The folder comes from the selected category, the extension is added,
    // and the preset column shows the new file without a rebuild from here.
    ASSERT_TRUE (browser->savePreset ("Upright").wasOk());
    EXPECT_TRUE (root.getChildFile ("Keys/Piano/Upright.preset").existsAsFile());
    EXPECT_EQ (namesOf (Level::presetLevel), "Grand,Upright");
    // Saving must not lose the selection, as the texts of the collection actions are built from
    // it.
    EXPECT_EQ (browser->getSelectedCategory(), root.getChildFile ("Keys/Piano"));
    EXPECT_EQ (browser->getCollectionActionText (PresetBrowser::exportToClipboard), "Export presets in Piano to Clipboard");
}

TEST_F (PresetBrowserColumns, TheSearchBarFiltersThePresetsWithEachKeystroke)
{
    auto& label = browser->getSearchBar().getEditor();
    // The text editor exists only while the label is being edited, so it has to be opened before
    // it can be typed into.
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->setText ("ch", true);
    // The editor reports its change through the message queue, so the filter takes effect only
    // once the loop runs. Of the five names only Church contains "ch".
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return namesOf (Level::presetLevel) == "Church"; }));
    EXPECT_EQ (browser->getColumn (Level::presetLevel).getModel().getWildcard(), "ch");

    // Closes the editor and discards its text, so that the label's own setText() below is what
    // clears the filter, and does so before it returns.
    label.hideEditor (true);
    label.setText ("", juce::sendNotification);
    EXPECT_EQ (namesOf (Level::presetLevel), "Church,Drawbar,Grand,Loose,Saw");
}

TEST_F (PresetBrowserColumns, TheSearchTextSitsRightOfTheIcon)
{
    auto& bar = browser->getSearchBar();
    bar.setSize (300, 30);
    // The icon takes the first 24 pixels and the text field the rest: 300 - 24 = 276.
    EXPECT_EQ (bar.getEditor().getBounds(), juce::Rectangle<int> (24, 0, 276, 30));
}

TEST_F (PresetBrowserColumns, SelectedTagsKeepOnlyThePresetsThatCarryAllOfThem)
{
    // Tags are written into the preset files behind the browser's back, so they are unknown to it
    // until rebuildList() reads the folder again.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Keys/Piano/Grand.preset"), { "Soft", "Bright" }));
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Synth/Lead/Saw.preset"), { "Bright" }));
    browser->rebuildList();

    auto& tags = browser->getTagList();
    EXPECT_EQ (tags.getAllTags().joinIntoString (","), "Bright,Soft");
    EXPECT_TRUE (tags.isVisible());
    EXPECT_GT (tags.getHeight(), 0);

    // Bright is carried by Grand and Saw, Soft by Grand alone. With both selected a preset needs
    // both, so the second toggle takes Saw out instead of adding to the list.
    tags.toggleTag ("Bright");
    EXPECT_EQ (namesOf (Level::presetLevel), "Grand,Saw");

    tags.toggleTag ("Soft");
    EXPECT_EQ (namesOf (Level::presetLevel), "Grand");

    // With no tag selected the filter is off, and presets without tags show again.
    tags.toggleTag ("Bright");
    tags.toggleTag ("Soft");
    EXPECT_EQ (namesOf (Level::presetLevel), "Church,Drawbar,Grand,Loose,Saw");

    // A click on a tag button toggles it.
    auto* tag = tags.getTag ("Soft");
    ASSERT_NE (tag, nullptr);
    // The tag reacts to the release of the button, so no press is sent first.
    tag->mouseUp (clickAt (*tag, { 3.0f, 3.0f }));
    EXPECT_EQ (tags.getSelection().joinIntoString (","), "Soft");
}

TEST_F (PresetBrowserColumns, FilteringByATagParsesNoPresetAgain)
{
    // Presets hold a whole instrument: reading their tags means parsing every one of them.
    // A click on a tag must filter by what the folder's reading found, not parse them again.
    juce::String body;

    // 150 elements in each of 300 files make the parsing heavy enough to stand out clearly from
    // the filtering.
    for (int i = 0; i < 150; ++i)
        body << "  <Processor Type=\"Module\" ID=\"Module" << i << "\" Value=\"0.5\" Bypassed=\"0\"/>\n";

    ASSERT_TRUE (root.getChildFile ("Big/Many").createDirectory().wasOk());

    for (int i = 0; i < 300; ++i)
        root.getChildFile ("Big/Many/Preset" + juce::String (i) + ".preset")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Version=\"1.0.0\" Tags=\"Common\">\n"
                              + body + "</Preset>\n");

    // Returns the fastest of three runs in milliseconds, so one interruption by the system does
    // not decide the comparison.
    const auto timeOf = [] (const std::function<void()>& f)
    {
        auto best = std::numeric_limits<double>::max();

        for (int i = 0; i < 3; ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            f();
            best = juce::jmin (best, juce::Time::getMillisecondCounterHiRes() - start);
        }

        return best;
    };

    auto& tags = browser->getTagList();
    const auto reading = timeOf ([&] { browser->rebuildList(); });
    // Selects the tag and clears it again, so each of the three runs starts from the same
    // unfiltered list. Only the 300 new presets carry Common; the fixture's five do not.
    const auto clicking = timeOf ([&]
    {
        tags.toggleTag ("Common");
        EXPECT_EQ (browser->getShownPresets().size(), 300);
        tags.toggleTag ("Common");
    });

    // Compared with a reading on the same machine rather than a fixed time. If each click parsed
    // the files again, two clicks would take about two readings, far above the limit of half a
    // reading.
    EXPECT_LT (clicking, reading / 2.0) << "two clicks " << clicking << " ms, one reading " << reading << " ms";
}

TEST_F (PresetBrowserColumns, TheTagListFollowsTheHandlersPresetListUpdate)
{
    auto& tags = browser->getTagList();
    EXPECT_TRUE (tags.getAllTags().isEmpty());
    EXPECT_FALSE (tags.isVisible());

    // No rebuildList() follows here: the browser has to learn of the new tag from the handler's
    // update alone.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Loose.preset"), { "Dark" }));
    processor.getUserPresetHandler().postPresetListUpdate();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return tags.getAllTags().contains ("Dark"); }));

    // A selected tag that no preset carries any more leaves the selection.
    tags.toggleTag ("Dark");
    EXPECT_EQ (namesOf (Level::presetLevel), "Loose");
    // Writing an empty list takes the preset's tags away while Dark is still selected.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Loose.preset"), {}));
    processor.getUserPresetHandler().postPresetListUpdate();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return tags.getAllTags().isEmpty(); }));
    // If Dark stayed selected with no button left to clear it, the preset column would remain
    // empty for good.
    EXPECT_TRUE (tags.getSelection().isEmpty());
    EXPECT_EQ (namesOf (Level::presetLevel), "Church,Drawbar,Grand,Loose,Saw");
}

TEST_F (PresetBrowserColumns, FavoritesAreStoredBelowTheRootAndFilterThePresets)
{
    const auto grand = root.getChildFile ("Keys/Piano/Grand.preset");
    ASSERT_TRUE (browser->setFavorite (grand, true).wasOk());
    EXPECT_TRUE (browser->isFavorite (grand));
    // By default the stored key is the bare name, without folder or extension.
    EXPECT_EQ (PresetFavorites::read (root).joinIntoString (","), "Grand");

    browser->setShowFavoritesOnly (true);
    EXPECT_EQ (namesOf (Level::presetLevel), "Grand");
    EXPECT_TRUE (browser->getFavoriteButton().getToggleState());

    // A click on the star of a row takes the favourite back; a click on its name loads it.
    auto& list = browser->getList();
    auto& model = browser->getColumn (Level::presetLevel).getModel();
    // Grand is the only row shown, so row 0 is Grand, and x = 15 falls on its star. Taking the
    // star back must also refresh the filtered list, which becomes empty at once.
    model.listBoxItemClicked (0, clickAt (list, { 15.0f, 10.0f }));
    EXPECT_FALSE (browser->isFavorite (grand));
    EXPECT_EQ (namesOf (Level::presetLevel), "");

    browser->setShowFavoritesOnly (false);
    // With the filter off row 0 is Church, the first of the sorted names, so a different preset
    // gets the star this time.
    model.listBoxItemClicked (0, clickAt (list, { 15.0f, 10.0f }));
    EXPECT_TRUE (browser->isFavorite (browser->getShownPresets()[0]));

    // Another browser on the same folder reads them.
    PresetBrowser other (nullptr);
    // The second browser has no processor and shares nothing with the first but the folder, so
    // what it knows comes from the file.
    other.setRootFolder (root);
    EXPECT_TRUE (other.isFavorite (browser->getShownPresets()[0]));
    EXPECT_FALSE (other.isFavorite (grand));
}

TEST_F (PresetBrowserColumns, FullPathFavoritesTellPresetsOfOneNameApart)
{
    writePreset (root.getChildFile ("Synth/Lead/Grand.preset"));
    const auto keysGrand = root.getChildFile ("Keys/Piano/Grand.preset");
    const auto synthGrand = root.getChildFile ("Synth/Lead/Grand.preset");

    ASSERT_TRUE (browser->setFavorite (keysGrand, true).wasOk());
    // Both presets are called Grand and the key is the name, so marking one marks the other.
    EXPECT_TRUE (browser->isFavorite (synthGrand));

    PresetBrowser::Options o;
    o.fullPathFavorites = true;
    browser->setOptions (o);
    // Marked again under the new option, since the key is now the path below the root without its
    // extension, such as Keys/Piano/Grand. That key does not fit the preset in Synth/Lead.
    ASSERT_TRUE (browser->setFavorite (keysGrand, true).wasOk());

    EXPECT_TRUE (browser->isFavorite (keysGrand));
    EXPECT_FALSE (browser->isFavorite (synthGrand));
    EXPECT_TRUE (PresetFavorites::read (root).contains ("Keys/Piano/Grand"));
}

TEST_F (PresetBrowserColumns, AFavoriteOutsideTheFolderIsRefused)
{
    // Lies beside the root, so there is no path below the root to store it by.
    const auto outside = root.getParentDirectory().getChildFile ("Elsewhere.preset");
    writePreset (outside);

    EXPECT_TRUE (browser->setFavorite (outside, true).failed());
    // The refusal comes before anything is written: not even an empty favourites file appears.
    EXPECT_FALSE (PresetFavorites::getFile (root).exists());
}

TEST_F (PresetBrowserColumns, AFavoritesFileThatIsNoListIsNeverOverwritten)
{
    // A file the reader refuses would otherwise be replaced by one key on the next click.
    juce::MemoryOutputStream huge;

    // Stops at the first size above the limit, so the file is valid text and is refused for its
    // length alone.
    for (int i = 0; huge.getDataSize() <= (size_t) PresetFavorites::maxFileSize; ++i)
        huge << "Favourite " << i << "\n";

    const struct { const char* name; juce::MemoryBlock bytes; } cases[] = {
        { "not UTF-8", juce::MemoryBlock ("Grand\n\xff\xfe\x80Saw\n", 11) },
        { "too large", huge.getMemoryBlock() },
    };

    const auto grand = root.getChildFile ("Keys/Piano/Grand.preset");
    const auto file = PresetFavorites::getFile (root);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize())) << c.name;

        // Reading fails, so the new list cannot be built from the old one. The call has to report
        // that, and the preset must not look marked while nothing was stored.
        EXPECT_TRUE (browser->setFavorite (grand, true).failed()) << c.name;
        EXPECT_FALSE (browser->isFavorite (grand)) << c.name;

        juce::MemoryBlock after;
        // Compared byte for byte, because comparing decoded text could hide a change in bytes that
        // are not valid UTF-8.
        ASSERT_TRUE (file.loadFileAsData (after)) << c.name;
        EXPECT_TRUE (after == c.bytes) << c.name;
    }
}


TEST_F (PresetBrowserColumns, AFavoritesFileThatIsAFolderOrALinkOutsideTheRootIsNeverWrittenInto)
{
    const auto grand = root.getChildFile ("Keys/Piano/Grand.preset");
    const auto file = PresetFavorites::getFile (root);

    // A folder of that name: the click fails, and what the folder holds stays.
    ASSERT_TRUE (file.createDirectory().wasOk());
    const auto inside = file.getChildFile ("kept.txt");
    ASSERT_TRUE (inside.replaceWithText ("kept"));

    EXPECT_TRUE (browser->setFavorite (grand, true).failed());
    EXPECT_TRUE (file.isDirectory());
    EXPECT_EQ (inside.loadFileAsString(), "kept");
    // Frees the name for the link created below.
    ASSERT_TRUE (file.deleteRecursively());

    // A link to a file elsewhere: read, but the new list replaces the link below the root
    // instead of writing through it into a file outside.
    const auto outside = root.getParentDirectory().getChildFile ("shared-favorites.txt");
    ASSERT_TRUE (outside.replaceWithText ("Saw"));
    // The link is created at the favourites path and points to the file outside the root.
    ASSERT_TRUE (outside.createSymbolicLink (file, true));
    // Setting the same root again makes the browser read the favourites anew, this time through
    // the link.
    browser->setRootFolder (root);
    EXPECT_TRUE (browser->isFavorite (root.getChildFile ("Synth/Lead/Saw.preset")));

    // The old entry is carried over and the new one appended, giving "Saw,Grand" in a regular file
    // below the root, while the target of the link keeps its single line.
    EXPECT_TRUE (browser->setFavorite (grand, true).wasOk());
    EXPECT_EQ (outside.loadFileAsString(), "Saw");
    EXPECT_FALSE (file.isSymbolicLink());
    EXPECT_EQ (PresetFavorites::read (root).joinIntoString (","), "Saw,Grand");
}

TEST_F (PresetBrowserColumns, AFavoriteAnotherBrowserStoredIsKept)
{
    // Two instances of the instrument on one preset folder: each click starts from the file.
    PresetBrowser other (nullptr);
    // This browser reads the favourites while there are none, so its own copy is out of date as
    // soon as the first browser stores Grand.
    other.setRootFolder (root);

    const auto grand = root.getChildFile ("Keys/Piano/Grand.preset");
    const auto saw = root.getChildFile ("Synth/Lead/Saw.preset");

    ASSERT_TRUE (browser->setFavorite (grand, true).wasOk());
    ASSERT_TRUE (other.setFavorite (saw, true).wasOk());

    // Had the second browser written from its own copy, the file would hold Saw alone. Storing
    // also brings its copy up to date, so it now knows Grand as well.
    EXPECT_EQ (PresetFavorites::read (root).joinIntoString (","), "Grand,Saw");
    EXPECT_TRUE (other.isFavorite (grand));

    // The same holds for removing: the first browser never marked Saw itself and must still leave
    // it in the file.
    ASSERT_TRUE (browser->setFavorite (grand, false).wasOk());
    EXPECT_EQ (PresetFavorites::read (root).joinIntoString (","), "Saw");
}

TEST_F (PresetBrowserColumns, AFavoriteRowShowsAFilledStar)
{
    // The star is located through the row's position in the laid-out list, so the browser needs
    // its size first.
    browser->setBounds (0, 0, 810, 500);
    const auto grand = root.getChildFile ("Keys/Piano/Grand.preset");
    auto& list = browser->getList();
    const auto row = browser->getShownPresets().indexOf (grand);
    ASSERT_GE (row, 0);

    // Sums the brightness over the star's area in a snapshot of the whole browser. The row is
    // converted to the browser's coordinates first, and the icon area, which is relative to the
    // row, is moved by the row's position.
    const auto starBrightness = [&]
    {
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f);
        const auto rowArea = browser->getLocalArea (&list, list.getRowPosition (row, true));
        const auto star = PresetBrowser::getFavoriteIconArea (rowArea.getHeight(), 0) + rowArea.getPosition();
        auto total = 0.0f;

        for (int y = star.getY(); y < star.getBottom(); ++y)
            for (int x = star.getX(); x < star.getRight(); ++x)
                total += image.getPixelAt (x, y).getBrightness();

        return total;
    };

    const auto before = starBrightness();
    ASSERT_TRUE (browser->setFavorite (grand, true).wasOk());
    // The outline of an unmarked star already gives some brightness. A filled one must more than
    // double it, and the added 10 keeps the check meaningful if the first sum is close to zero.
    EXPECT_GT (starBrightness(), before * 2.0f + 10.0f);
}

TEST_F (PresetBrowserColumns, AnyFavoriteIconOffsetKeepsTheStarOnItsSideOfTheRow)
{
    // The layout may hold any int: the star moves with the offset and never wraps round.
    for (const auto offset : { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1 << 30, -(1 << 30) })
    {
        const auto star = PresetBrowser::getFavoriteIconArea (30, offset);
        // The star's left edge is beyond zero exactly for the positive offsets. Adding even a
        // small margin to the largest int would wrap to a negative number and put the star on the
        // wrong side.
        EXPECT_EQ (star.getX() > 0, offset > 0) << offset;
        EXPECT_EQ (star.getRight() > star.getX(), true) << offset;

        PresetBrowser::Options o;
        o.favoriteIconOffset = offset;
        browser->setOptions (o);
        browser->setBounds (0, 0, 810, 500);
        // Painting has to get through with these positions as well, not only the calculation of
        // the area.
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), 810) << offset;

        auto& list = browser->getList();
        // x = 15 is where the star sits with offset 0. With these offsets it is far outside the
        // row, so a click there must not mark the preset.
        browser->getColumn (Level::presetLevel).getModel().listBoxItemClicked (0, clickAt (list, { 15.0f, 10.0f }));
        EXPECT_FALSE (browser->isFavorite (browser->getShownPresets()[0])) << offset;
    }
}

TEST_F (PresetBrowserColumns, CustomBoundsOfAnySizeKeepTheirEdgesInOrder)
{
    // Layout JSON may give any number as a bound; the edges computed from it must not wrap.
    const juce::var values[] = { std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1.0e12, -1.0e12 };

    for (const auto& v : values)
    {
        PresetBrowser::Options o;
        o.searchBarBounds = { v, v, v, v };
        o.saveButtonBounds = { 10, 10, v, v };
        browser->setOptions (o);
        browser->setBounds (0, 0, 810, 500);

        for (auto* c : { (juce::Component*) &browser->getSearchBar(), (juce::Component*) &browser->getSaveButton() })
        {
            const auto r = c->getBounds();
            EXPECT_GE (r.getRight(), r.getX()) << v.toString();
            EXPECT_GE (r.getBottom(), r.getY()) << v.toString();
            // The search bar takes its position from v, so it starts beyond 10 for the two
            // positive values only. The save button always starts at 10, so for it both sides are
            // false.
            EXPECT_EQ (r.getX() > 10, (double) v > 10.0 && c == &browser->getSearchBar()) << v.toString();
        }

        const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getWidth(), 810) << v.toString();
    }
}

TEST_F (PresetBrowserColumns, AHitTestHandsOverTheItemsAndTheRowOfTheColumnThere)
{
    browser->setBounds (0, 0, 810, 500);
    auto& presets = browser->getColumn (Level::presetLevel);
    auto& list = presets.getListBox();

    juce::Array<juce::var> items;
    // Neither a row number nor the usual -1 for no row, so the check below proves that hitTest()
    // wrote the value.
    int row = -2;

    // The hit test takes positions in the browser's coordinates, so the centre of the row is
    // converted from the list's own.
    const auto inSecondRow = browser->getLocalPoint (&list, list.getRowPosition (1, true).getCentre());
    ASSERT_TRUE (PresetBrowserColumn::ColumnListModel::hitTest (*browser, inSecondRow, items, row));
    EXPECT_EQ (items, presets.getItems());
    EXPECT_EQ (row, 1);

    // Over the search bar there is no column; the bank column is hidden with one column.
    EXPECT_FALSE (PresetBrowserColumn::ColumnListModel::hitTest (*browser, { 400, 5 }, items, row));

    // Taken while the bank column is still laid out. After the switch to one column the preset
    // list covers the same point, and its items must be returned rather than those of the hidden
    // column.
    const auto inBanks = browser->getColumn (Level::bankLevel).getBounds().getCentre();
    PresetBrowser::Options o;
    o.numColumns = 1;
    browser->setOptions (o);
    ASSERT_TRUE (PresetBrowserColumn::ColumnListModel::hitTest (*browser, inBanks, items, row));
    EXPECT_EQ (items, presets.getItems());
}

TEST_F (PresetBrowserColumns, SettingAModelStoresTheRootAndDeletesThePreviousOne)
{
    // Counts its own deletion in an int of the test, which shows who owns a model and when it
    // goes.
    struct CountedModel  : public PresetBrowserColumn::ColumnListModel
    {
        CountedModel (PresetBrowser* b, int& deleted)  : ColumnListModel (b, PresetBrowserColumn::presetLevel), counter (deleted) {}
        ~CountedModel() override    { ++counter; }
        int& counter;
    };

    int deleted = 0;
    auto& column = browser->getColumn (Level::presetLevel);
    // The column takes ownership of the raw pointer. This call replaces the model the browser made
    // itself, which the counter does not see, so the count stays at 0.
    column.setModel (new CountedModel (browser.get(), deleted), root);

    EXPECT_EQ (column.getModel().getRootFolder(), root);
    // The list box must point to the new model, as the one it used before has just been replaced.
    EXPECT_EQ (column.getListBox().getModel(), &column.getModel());

    // The first counted model is deleted here, when its successor arrives.
    column.setModel (new CountedModel (browser.get(), deleted), root.getChildFile ("Keys"));
    EXPECT_EQ (deleted, 1);
    EXPECT_EQ (column.getModel().getRootFolder(), root.getChildFile ("Keys"));

    // Deleted inside the test on purpose of order: the remaining model writes to the local
    // counter, which no longer exists when the fixture's destructor runs.
    browser = nullptr;
    EXPECT_EQ (deleted, 2);
}

TEST_F (PresetBrowserColumns, APartFindsItsBrowserAndForgetsItWhenTheBrowserGoes)
{
    auto& list = browser->getList();
    EXPECT_EQ (PresetBrowser::findPresetBrowserFromChild (&list), browser.get());
    // The search begins with the component itself, so a browser finds itself. A component outside
    // any browser, or null, gives null.
    EXPECT_EQ (PresetBrowser::findPresetBrowserFromChild (browser.get()), browser.get());

    juce::Component unrelated;
    EXPECT_EQ (PresetBrowser::findPresetBrowserFromChild (&unrelated), nullptr);
    EXPECT_EQ (PresetBrowser::findPresetBrowserFromChild (nullptr), nullptr);

    // The label gets its browser through the constructor and is not a child of it, so it can
    // outlive the browser.
    BetterLabel label (browser.get());
    EXPECT_TRUE (label.refreshWithEachKey);
    EXPECT_TRUE (label.getName().isEmpty());
    EXPECT_EQ (label.getPresetBrowser(), browser.get());

    browser = nullptr;
    // The label must notice that the browser is gone: a plain pointer would still hold the old
    // address here.
    EXPECT_EQ (label.getPresetBrowser(), nullptr);

    // Without a browser a part draws with default methods.
    EXPECT_EQ (label.getPresetBrowserLookAndFeel().getPresetBrowserFont().getHeight(), 14.0f);
}

TEST_F (PresetBrowserColumns, AListenerIsToldOnceAndNotAfterItWasRemoved)
{
    struct Counter  : public PresetBrowser::Listener
    {
        void presetChanged (const juce::File& f) override   { ++changes; last = f; }
        void presetListUpdated() override                  { ++updates; }
        int changes = 0, updates = 0;
        juce::File last;
    };

    Counter counter;
    browser->addListener (&counter);
    // Adding the same listener twice registers it once; otherwise the rebuild below would count
    // two updates.
    browser->addListener (&counter);

    browser->rebuildList();
    // List updates arrive before rebuildList() returns, so no message loop is needed, unlike for
    // the preset change further down.
    EXPECT_EQ (counter.updates, 1);

    const auto loose = root.getChildFile ("Loose.preset");
    browser->presetClicked (loose);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return counter.changes > 0; }));
    // The wait above ends with the first call. Running the loop a little longer gives a second,
    // unwanted one the time to show up in the count.
    testing::runMessageLoopFor (50);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.last, loose);

    browser->removeListener (&counter);
    browser->rebuildList();
    EXPECT_EQ (counter.updates, 1);

    // A listener that is gone is skipped.
    {
        Counter shortLived;
        browser->addListener (&shortLived);
    }

    // Nothing removed shortLived before its scope ended, so the browser must recognise by itself
    // that it no longer exists.
    browser->rebuildList();
}

TEST_F (PresetBrowserColumns, TheMoreMenuListsTheDesktopEntriesInOrder)
{
    select (Level::bankLevel, "Keys");
    select (Level::categoryLevel, "Keys/Organ");

    juce::StringArray texts;

    const auto menu = browser->createMoreMenu();

    // Separators have no text of their own, so they are written as "---" to make the grouping part
    // of the comparison.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("---") : it.getItem().text);

    // The four collection entries name the selected category; with none selected their scope would
    // be all presets.
    EXPECT_EQ (texts.joinIntoString ("|"), "Show Preset Folder|---|Import presets in Organ from Clipboard|Export presets in Organ to Clipboard|---"
                                           "|Import presets in Organ from Collection|Export presets in Organ as Collection");
}

TEST_F (PresetBrowserColumns, TheScopeOfTheCollectionsIsTheSelectedCategoryNeverABankAlone)
{
    struct Step { const char* bank; const char* category; const char* scope; };

    // The steps add up on one browser. After the second step a bank is selected without a
    // category, and the scope is still all presets, not the presets of Keys.
    const Step steps[] =
    {
        { nullptr, nullptr,   "Export all presets to Clipboard" },
        { "Keys", nullptr,    "Export all presets to Clipboard" },
        { "Keys", "Keys/Piano", "Export presets in Piano to Clipboard" },
    };

    for (const auto& s : steps)
    {
        if (s.bank != nullptr)
            select (Level::bankLevel, s.bank);

        if (s.category != nullptr)
            select (Level::categoryLevel, s.category);

        EXPECT_EQ (browser->getCollectionActionText (PresetBrowser::exportToClipboard), s.scope);
    }

    // A collection exported from the category holds only its presets.
    const auto collection = PresetCollection::createCollection (root, browser->getSelectedCategory());
    ASSERT_EQ (collection.getNumChildren(), 1);
    EXPECT_EQ (collection.getChild (0)["FilePath"].toString(), "Keys/Piano/Grand.preset");
}

TEST_F (PresetBrowserColumns, NothingInTheBrowserRunsATimerAtRest)
{
    // Gives the tag list a button to show, so its parts are included in the walk below.
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Loose.preset"), { "Dark" }));
    browser->rebuildList();

    // Walks the component tree and counts components that are themselves running timers. It is a
    // std::function because a lambda held in an auto variable could not call itself by name.
    std::function<int (juce::Component&)> countRunning = [&] (juce::Component& c)
    {
        auto n = 0;

        if (auto* t = dynamic_cast<juce::Timer*> (&c))
            n += t->isTimerRunning() ? 1 : 0;

        for (auto* child : c.getChildren())
            n += countRunning (*child);

        return n;
    };

    EXPECT_EQ (countRunning (*browser), 0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

// Sends real mouse events to the row's component instead of calling the model, so the whole way
// from the list box to the next columns is covered.
TEST_F (PresetBrowserColumns, ClickingAFolderRowShowsItsContentInTheNextColumns)
{
    browser->setBounds (0, 0, 810, 500);
    auto& banks = browser->getColumn (Level::bankLevel).getListBox();
    const auto row = browser->getColumn (Level::bankLevel).getFiles().indexOf (root.getChildFile ("Synth"));
    ASSERT_GE (row, 0);

    // The row as the mouse finds it: the list's component under the row's centre.
    auto* rowComponent = banks.getComponentAt (banks.getRowPosition (row, true).getCentre());
    ASSERT_NE (rowComponent, nullptr);
    // Getting the list itself back would mean that no row component lies at that point, and the
    // events below would test nothing.
    ASSERT_NE (rowComponent, &banks);

    const juce::Point<float> centre ((float) rowComponent->getWidth() * 0.5f, (float) rowComponent->getHeight() * 0.5f);
    auto down = clickAt (*rowComponent, centre);
    // A press and a release at the same place, so it does not matter which of the two the list box
    // selects the row on.
    rowComponent->mouseDown (down.withNewPosition (centre));
    rowComponent->mouseUp (down.withNewPosition (centre));

    EXPECT_EQ (namesOf (Level::categoryLevel), "Lead");
    EXPECT_EQ (namesOf (Level::presetLevel), "Saw");
}

TEST_F (PresetBrowserColumns, AnEmptyColumnPaintsItsHint)
{
    browser->setBounds (0, 0, 810, 500);
    auto& categories = browser->getColumn (Level::categoryLevel);

    // Counts the brighter pixels in a 120 x 20 area in the middle of the category list. The dark
    // background stays below the limit of 0.15, so what is counted is text.
    const auto inkInTheMiddle = [&]
    {
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds(), true, 1.0f);
        const auto area = browser->getLocalArea (&categories, categories.getListArea()).withSizeKeepingCentre (120, 20);
        auto n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.15f ? 1 : 0;

        return n;
    };

    EXPECT_GT (inkInTheMiddle(), 10) << "\"Select a bank\"";

    // Once a bank is selected the column has a row, and the hint must be gone.
    select (Level::bankLevel, "Synth");
    EXPECT_EQ (inkInTheMiddle(), 0) << "one row at the top, nothing in the middle";
}


TEST_F (PresetBrowserColumns, APresetThatFailsToLoadShowsItsErrorAfterTheClickAndNotAtAllOnceTheBrowserIsGone)
{
    // Removed outside after the list was read: the row is still there, the load fails.
    const auto loose = root.getChildFile ("Loose.preset");
    ASSERT_TRUE (browser->getShownPresets().contains (loose));
    ASSERT_TRUE (loose.deleteFile());

    // The browser has not read the folder again, so the deleted preset still has its row.
    const auto row = browser->getShownPresets().indexOf (loose);
    auto& list = browser->getList();
    auto insideClick = false;
    juce::StringArray shown;

    // Replaces the fixture's provider and notes for each message whether it came while the click
    // was still being handled.
    MessageWithIcon::setAnswerProvider ([&] (MessageWithIcon::WindowKind, const juce::String&, const juce::String& message)
    {
        shown.add (juce::String (insideClick ? "inside: " : "after: ") + message);
        return juce::var (true);
    });

    // A click well right of the star loads the preset.
    const auto click = [&]
    {
        // The flag is true only during the call, so a message shown straight from the handler is
        // labelled "inside" and one that came through the message queue "after".
        insideClick = true;
        browser->getColumn (Level::presetLevel).getModel().listBoxItemClicked (row, clickAt (list, { 200.0f, 10.0f }));
        insideClick = false;
    };

    click();
    // A window opened inside the click would run while the list is still handling the mouse, so
    // the message has to wait for the queue.
    EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString ("|");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return ! shown.isEmpty(); }));
    ASSERT_EQ (shown.size(), 1);
    EXPECT_EQ (shown[0], "after: The preset Loose does not exist");

    // The editor closes before the window's turn comes: nothing runs on the browser.
    click();
    // The second message is already waiting when its browser is deleted. It must be dropped: the
    // loop runs, and the count stays at the one message from the first click.
    browser = nullptr;
    testing::runMessageLoopFor (50);
    EXPECT_EQ (shown.size(), 1);
}

TEST_F (PresetBrowserColumns, TheHandlersTagListIsTheListOfferedAndFiltersByThePresetsTags)
{
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Keys/Piano/Grand.preset"), { "Soft", "Bright" }));
    ASSERT_TRUE (PresetBrowserFiles::writePresetTags (root.getChildFile ("Synth/Lead/Saw.preset"), { "Bright" }));
    browser->rebuildList();

    auto& tags = browser->getTagList();
    // Without a list from the handler, the tags offered are those found in the presets.
    ASSERT_EQ (tags.getAllTags().joinIntoString (","), "Bright,Soft");

    // The list's order, without empty or repeated entries; a tag no preset carries is offered too.
    processor.getUserPresetHandler().setTagList ({ "Warm", "", "Bright", "Warm" });
    // The second Warm and the empty entry are dropped and the given order is kept. Soft is no
    // longer offered, although Grand still carries it.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return tags.getAllTags().joinIntoString (",") == "Warm,Bright"; }))
        << tags.getAllTags().joinIntoString (",");

    tags.toggleTag ("Bright");
    // The handler's list only decides which tags are offered; which presets match still depends on
    // the tags in their files.
    EXPECT_EQ (namesOf (Level::presetLevel), "Grand,Saw");
    tags.toggleTag ("Bright");
    tags.toggleTag ("Warm");
    // No preset carries Warm, so selecting it leaves nothing to show. It stays selected all the
    // same, since the handler's list offers it.
    EXPECT_EQ (namesOf (Level::presetLevel), "");
    tags.toggleTag ("Warm");

    // An empty list gives the presets' own tags back.
    processor.getUserPresetHandler().setTagList ({});
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return tags.getAllTags().joinIntoString (",") == "Bright,Soft"; }))
        << tags.getAllTags().joinIntoString (",");
}

} // namespace
} // namespace orvo
