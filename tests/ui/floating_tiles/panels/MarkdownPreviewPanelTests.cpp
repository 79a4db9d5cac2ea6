/*
 * Checks how the Markdown panel reads and stores its settings, and how it gets its viewer from the
 * documentation hooks. The hooks are global to MainController, so each test that changes them puts
 * the previous ones back. With hooks installed, restoring a panel creates the viewer and fills it
 * with the custom text; without them there is no viewer and the panel paints just its background.
 * The server address is passed on when the panel becomes visible.
 */
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"

#include "engine/main_controller/MainController.h"
#include "tests/ui/floating_tiles/panels/PanelTestSupport.h"
#include "engine/markdown/MarkdownDatabaseHolder.h"

namespace orvo::testing
{
namespace
{

/** Documentation holders of an empty temporary folder, installed for one test. */
struct TemporaryDocHooks  : public MainController::ProjectDocHooks
{
    // Overrides the registration steps with nothing, so a viewer can be made without generating
    // any documentation.
    struct Holder  : public MarkdownDatabaseHolder
    {
        void registerContentProcessor (MarkdownContentProcessor*) override {}
        void registerItemGenerators() override                              {}
        juce::File getCachedDocFolder() const override                      { return folder; }
        juce::File getDatabaseRootDirectory() const override                { return folder; }

        // Both directory getters return this one location.
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory) };
    };

    // The old hooks are read in the initialiser list, before the body installs this object; the
    // other way round, the object would store itself. The destructor puts them back, so instances
    // must end in the reverse order of their creation, as locals do.
    TemporaryDocHooks() : previous (MainController::getProjectDocHooks())  { MainController::setProjectDocHooks (this); }
    ~TemporaryDocHooks() override                                          { MainController::setProjectDocHooks (previous); }

    std::unique_ptr<MarkdownDatabaseHolder> createProjectDocHolder (MainController&) const override
    {
        return std::make_unique<Holder>();
    }

    // Keeps the address, including its query parameters, for the tests to read.
    void setProjectDocBaseURL (MarkdownDatabaseHolder&, const juce::URL& url) const override   { lastURL = url.toString (true); }

    const MainController::ProjectDocHooks* previous;
    // Mutable because the hook that writes it is const.
    mutable juce::String lastURL;
};

} // namespace

using MarkdownPreviewPanelTest = PanelFixture;

TEST_F (MarkdownPreviewPanelTest, AStoredPanelWithoutSettingsShowsEveryPartFromTheRoot)
{
    MarkdownPreviewPanel panel (&tile);
    panel.restoreFromObject (objectWith ("{\"Type\": \"MarkdownPanel\"}"));

    EXPECT_EQ (panel.getStartURL(), "/");
    EXPECT_EQ (panel.getFixedTocWidth(), -1);
    EXPECT_FALSE (panel.hasBoldFont());
    EXPECT_FLOAT_EQ (panel.getNormalFont().getHeight(), 14.0f);

    // The indexes 0 to 14 are valid. The panel's own settings take 7 to 14, and 15, the first
    // index past the end, must give a null id and a void value.
    EXPECT_EQ (panel.getNumDefaultProperties(), 15);
    EXPECT_EQ (panel.getDefaultPropertyId (7).toString(), "ShowToc");
    EXPECT_EQ (panel.getDefaultPropertyId (14).toString(), "CustomContent");
    EXPECT_TRUE (panel.getDefaultPropertyId (15).isNull());
    EXPECT_TRUE (panel.getDefaultValue (15).isVoid());

    // Every setting is stored, also at its default.
    auto keys = keysOf (panel.storeToObject());
    // Keeps the last 8 keys, which are the panel's own (15 - 7); the ones before them are not
    // compared here. Their order is part of the check.
    keys.removeRange (0, keys.size() - 8);
    EXPECT_EQ (keys.joinIntoString (","), "ShowBack,ShowSearch,ShowToc,BoldFontName,FixTocWidth,StartURL,ServerUpdateURL,CustomContent");
}

TEST (MarkdownPreviewPanel, TheShowSettingsChooseTheTopBarParts)
{
    // The sums show what each setting adds: 4 goes with the search, while 2 and 64 appear in the
    // cases where both the contents and the back setting are on. With the three off, 8 remains.
    struct Case { bool toc, search, back; int expected; };
    const Case cases[] = {
        { true,  true,  true,  8 + 128 + 4 + 2 + 64 },
        { true,  false, true,  8 + 128 + 2 + 64 },
        { false, true,  false, 8 + 128 + 4 },
        { false, false, false, 8 },
    };

    for (const auto& c : cases)
        EXPECT_EQ ((int) MarkdownPreviewPanel::getViewOptions (c.toc, c.search, c.back), c.expected);
}

TEST_F (MarkdownPreviewPanelTest, ThePanelShowsItsOwnTextInTheViewerItMakesOnce)
{
    // Must exist before the panel is restored, since the viewer depends on the hooks. Declared
    // first, it also outlives the panel.
    TemporaryDocHooks hooks;
    tile.setSize (600, 400);
    MarkdownPreviewPanel panel (&tile);
    panel.setSize (600, 400);
    panel.restoreFromObject (objectWith (R"({"Type": "MarkdownPanel", "ShowSearch": false, "FixTocWidth": 120,
                                            "CustomContent": "# Hello\n\nSome text"})"));

    auto* preview = panel.getPreview();
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->getBounds(), panel.getParentContentBounds());
    EXPECT_FALSE (preview->getBounds().isEmpty());
    // The search is off, and the contents and back settings keep their default of on: 8 + 128 + 2
    // + 64 = 202.
    EXPECT_EQ ((int) preview->buttonsToShow, 202);
    EXPECT_EQ (preview->getToc().fixedWidth, 120);
    EXPECT_TRUE (preview->getRenderer().getMarkdownCode().contains ("# Hello"));
    EXPECT_EQ (tile.getMainController()->getCurrentMarkdownPreview(), preview);

    panel.restoreFromObject (objectWith (R"({"Type": "MarkdownPanel", "CustomContent": "# Again"})"));
    // A second restore keeps the viewer at the same address and replaces its text, so pointers to
    // it remain valid.
    EXPECT_EQ (panel.getPreview(), preview);
    EXPECT_TRUE (preview->getRenderer().getMarkdownCode().contains ("# Again"));
}

TEST_F (MarkdownPreviewPanelTest, WithoutDocumentationThePanelPaintsOnlyItsBackground)
{
    // Saved by hand, because null hooks cannot be installed through the helper above. The checks
    // in between are EXPECTs, which do not leave the test, so the last line is reached.
    const auto* previousHooks = MainController::getProjectDocHooks();
    MainController::setProjectDocHooks (nullptr);

    MarkdownPreviewPanel panel (&tile);
    panel.setSize (50, 40);
    panel.restoreFromObject (objectWith ("{\"Type\": \"MarkdownPanel\"}"));
    EXPECT_EQ (panel.getPreview(), nullptr);

    // The default background is transparent: nothing is drawn.
    EXPECT_EQ (paintToImage (panel).getPixelAt (25, 20).getAlpha(), 0);

    panel.setPanelColour (FloatingTileContent::bgColour, juce::Colours::red);
    EXPECT_EQ (paintToImage (panel).getPixelAt (25, 20), juce::Colours::red);

    MainController::setProjectDocHooks (previousHooks);
}

TEST_F (MarkdownPreviewPanelTest, AVisiblePanelHandsItsServerAddressToTheDocumentation)
{
    TemporaryDocHooks hooks;
    MarkdownPreviewPanel panel (&tile);

    panel.restoreFromObject (objectWith (R"({"Type": "MarkdownPanel", "ServerUpdateURL": "https://docs.test/"})"));
    // Restoring alone sends no address, as the panel is not visible yet.
    EXPECT_EQ (hooks.lastURL, juce::String());

    panel.setVisible (true);
    EXPECT_EQ (hooks.lastURL, "https://docs.test/");
}

} // namespace orvo::testing
