#include "engine/main_controller/fonts/CustomFontCollection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{

namespace
{
    // Fonts of the fonts-dejavu-core package that the build machine installs.
    const juce::File sansFile ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const juce::File monoFile ("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");

    class CustomFontCollectionTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! sansFile.existsAsFile() || ! monoFile.existsAsFile())
                GTEST_SKIP() << "the DejaVu fonts are not installed";

            sansFile.loadFileAsData (sans);
            monoFile.loadFileAsData (mono);
        }

        void registerFont (const juce::String& name, const juce::MemoryBlock& data, const juce::String& id = {})
        {
            fonts.registerCustomFont (name, data.getData(), data.getSize(), id);
        }

        juce::MemoryBlock sans, mono;
        CustomFontCollection fonts;
    };
}

TEST_F (CustomFontCollectionTest, RegisteredFontsAreNamedByIdOrTypefaceAndStoredOnce)
{
    registerFont ("DejaVuSans.ttf", sans);
    registerFont ("DejaVuSansMono.ttf", mono, "Code");
    registerFont ("DejaVuSans.ttf", mono, "Other");        // file name known: ignored
    registerFont ("Renamed.ttf", sans, "Code");            // id known: ignored

    juce::StringArray names { "Code" };
    fonts.getCustomFontNames (names);
    EXPECT_EQ (names, (juce::StringArray { "Code", "DejaVu Sans" }));

    const auto tree = fonts.exportCustomFonts();
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["Name"].toString(), "DejaVuSans.ttf");
    EXPECT_FALSE (tree.getChild (0).hasProperty ("FontId"));
    EXPECT_EQ (tree.getChild (1)["FontId"].toString(), "Code");
    EXPECT_EQ ((juce::int64) tree.getChild (1)["Size"], (juce::int64) mono.getSize());
    EXPECT_EQ (*tree.getChild (1)["Data"].getBinaryData(), mono);

    EXPECT_EQ (fonts.getCustomTypeface ("Code")->getName(), "DejaVu Sans Mono");
    EXPECT_EQ (fonts.getCustomTypeface ("DejaVu Sans Mono"), nullptr);   // named by its id
    EXPECT_EQ (fonts.getCustomTypeface ("Unknown"), nullptr);
}

TEST_F (CustomFontCollectionTest, WoffFilesAndDataThatIsNoFontAreRefused)
{
    EXPECT_THROW (registerFont ("Web.woff", sans), juce::String);

    try
    {
        registerFont ("Web.woff", sans);
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "Error loading font Web.woff: unsupported format. Use .TTF");
    }

    const juce::MemoryBlock garbage ("not a font at all", 17);

    try
    {
        registerFont ("Broken.ttf", garbage);
        ADD_FAILURE() << "a broken font was dropped without a word";
    }
    catch (const juce::String& message)
    {
        EXPECT_EQ (message, "Error loading font Broken.ttf: the data is no font that can be read");
    }

    EXPECT_EQ (fonts.getNumCustomFonts(), 0);
    EXPECT_EQ (fonts.exportCustomFonts().getNumChildren(), 0);
}

TEST_F (CustomFontCollectionTest, LoadingStopsAtTheFirstFontWithoutBinaryData)
{
    CustomFontCollection source;
    source.registerCustomFont ("A.ttf", sans.getData(), sans.getSize(), "A");
    source.registerCustomFont ("B.ttf", mono.getData(), mono.getSize(), "B");

    auto tree = source.exportCustomFonts();
    juce::ValueTree broken ("Font");
    broken.setProperty ("Name", "Broken.ttf", nullptr);
    broken.setProperty ("Data", "text, not binary", nullptr);
    tree.addChild (broken, 1, nullptr);

    EXPECT_TRUE (fonts.loadCustomFonts (tree).getErrorMessage().contains ("Broken.ttf"));

    juce::StringArray names;
    fonts.getCustomFontNames (names);
    EXPECT_EQ (names, (juce::StringArray { "A" }));
    EXPECT_EQ (fonts.exportCustomFonts().getNumChildren(), 3);   // the tree is kept as given
}

TEST_F (CustomFontCollectionTest, FontsAreCreatedByIdByNameWithStylesOrFromTheSystem)
{
    registerFont ("DejaVuSans.ttf", sans);
    registerFont ("DejaVuSansMono.ttf", mono, "Code Bold");

    // A registered id is taken as it is, even when it looks like a style suffix.
    const auto byId = fonts.createFontByName ("Code Bold", 20.0f);
    EXPECT_EQ (byId.getTypefacePtr(), fonts.getCustomTypeface ("Code Bold"));
    EXPECT_FALSE (byId.isBold());
    EXPECT_FLOAT_EQ (byId.getHeight(), 20.0f);

    const auto styled = fonts.createFontByName ("DejaVu Sans Bold Italic", 15.0f);
    EXPECT_EQ (styled.getTypefaceName(), "DejaVu Sans");
    EXPECT_TRUE (styled.isBold());
    EXPECT_TRUE (styled.isItalic());
    EXPECT_FLOAT_EQ (styled.getHeight(), 15.0f);

    const auto plain = fonts.createFontByName ("DejaVu Sans", 11.0f);
    EXPECT_EQ (plain.getTypefacePtr(), fonts.getCustomTypeface ("DejaVu Sans"));

    const auto system = fonts.createFontByName ("Some System Font Italic", 12.0f);
    EXPECT_EQ (system.getTypefaceName(), "Some System Font");
    EXPECT_TRUE (system.isItalic());
    EXPECT_FALSE (system.isBold());
}

TEST_F (CustomFontCollectionTest, TheGlobalFontIsTheBuiltInTypefaceUntilSetByName)
{
    registerFont ("DejaVuSansMono.ttf", mono, "Code");

    const auto initial = fonts.getGlobalFont();
    EXPECT_FLOAT_EQ (initial.getHeight(), 13.0f);
    EXPECT_EQ (initial.getTypefacePtr(), fonts.getDefaultFontEntry().typeface);
    EXPECT_EQ (fonts.getDefaultFontEntry().getName(), "Oxygen");

    fonts.setGlobalFont ("Code");
    EXPECT_EQ (fonts.getGlobalFont().getTypefacePtr(), fonts.getCustomTypeface ("Code"));
    EXPECT_FLOAT_EQ (fonts.getGlobalFont().getHeight(), 14.0f);

    // "Default" hands out the global font unchanged, whatever height is asked for.
    EXPECT_FLOAT_EQ (fonts.createFontByName ("Default", 30.0f).getHeight(), 14.0f);

    fonts.setGlobalFont ({});
    EXPECT_EQ (fonts.getGlobalFont().getTypefacePtr(), fonts.getDefaultFontEntry().typeface);
    EXPECT_FLOAT_EQ (fonts.getGlobalFont().getHeight(), 13.0f);
}

TEST_F (CustomFontCollectionTest, StringWidthsAddCachedCharacterWidthsAndSpacing)
{
    registerFont ("DejaVuSansMono.ttf", mono, "Code");

    const CustomFontEntry entry (fonts.getCustomTypeface ("Code"), "Code");

    const auto wa = entry.characterWidths['a'];
    const auto wb = entry.characterWidths['b'];
    ASSERT_GT (wa, 0.0f);
    EXPECT_EQ (entry.characterWidths[10], 0.0f);
    EXPECT_EQ (entry.characterWidths[127], 0.0f);

    struct Case { const char* font; const char* text; float height; float spacing; float expected; };

    const auto& def = fonts.getDefaultFontEntry();

    const Case cases[] = {
        { "Code",             "ab",   10.0f, 1.0f, (wa + 1.0f + wb + 1.0f) * 10.0f },
        { "DejaVu Sans Mono", "ab",   10.0f, 0.0f, (wa + wb) * 10.0f },              // the typeface's own name
        { "Code",             "a\tb",  2.0f, 0.5f, (wa + 0.5f + 0.0f + 0.5f + wb + 0.5f) * 2.0f },
        { "Code",             "",     10.0f, 1.0f, 0.0f },
        { "Unknown",          "a",     1.0f, 0.0f, def.characterWidths['a'] },      // default entry
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fonts.getStringWidthForFont (c.text, c.font, c.height, c.spacing), c.expected, 1.0e-4f) << c.font << " " << c.text;

    // Beyond the cache the typeface itself is asked.
    const auto euro = fonts.getStringWidthForFont (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), "Code", 1.0f, 0.0f);
    EXPECT_NEAR (euro, fonts.getCustomTypeface ("Code")->getStringWidth (juce::String::charToString (0x20ac)), 1.0e-6f);
}

} // namespace orvo

namespace orvo
{

TEST_F (CustomFontCollectionTest, CharactersBeyondTheCacheHaveTheirTypefacesWidths)
{
    registerFont ("DejaVuSans.ttf", sans, "Sans");

    const auto& def = fonts.getDefaultFontEntry();
    ASSERT_NE (def.typeface, nullptr);

    struct Case { const char* font; juce::Typeface::Ptr typeface; };

    const Case cases[] = {
        { "Sans",    fonts.getCustomTypeface ("Sans") },
        { "Unknown", def.typeface },                       // the default entry's installed font
    };

    for (const auto& c : cases)
    {
        for (const juce::juce_wchar ch : { 0xe9, 0xdf, 0x20ac, 0x3a9, 0x201c, 0x430 })
        {
            const auto text = juce::String::charToString (ch);
            EXPECT_NEAR (fonts.getStringWidthForFont (text, c.font, 1.0f, 0.0f), c.typeface->getStringWidth (text), 1.0e-6f)
                << c.font << " " << (int) ch;
        }
    }
}

TEST_F (CustomFontCollectionTest, ConcurrencyMeasuringCharactersBeyondTheCacheLeavesThePaintedTypefaceAlone)
{
    registerFont ("DejaVuSans.ttf", sans, "Sans");
    const auto font = fonts.createFontByName ("Sans", 20.0f);

    // Every glyph the worker asks for is one the painting loads too, at the same moment.
    juce::String text;

    for (juce::juce_wchar c = 0xa1; c < 0x250; ++c)
        text << juce::String::charToString (c);

    std::atomic<bool> started { false };
    float total = 0.0f;

    std::thread worker ([&]
    {
        started = true;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            total += fonts.getStringWidthForFont (juce::String::charToString (p.getAndAdvance()), "Sans", 20.0f, 0.0f);
    });

    while (! started)
        std::this_thread::yield();

    juce::Image image (juce::Image::ARGB, 400, 40, true);

    for (int i = 0; i < text.length(); i += 8)
    {
        juce::Graphics g (image);
        g.setFont (font);
        g.drawSingleLineText (text.substring (i, i + 8), 0, 30);
    }

    worker.join();
    EXPECT_GT (total, 0.0f);
}

} // namespace orvo

namespace orvo
{

TEST_F (CustomFontCollectionTest, LatoCharactersHaveTheirTypefacesWidthsWithMarksPairsAndMissingGlyphs)
{
    // The files the library embeds its Lato fonts from.
    struct Case { const char* file; const char* id; };

    const Case cases[] = { { "Lato-Regular.ttf", "LatoR" }, { "Lato-Bold.ttf", "LatoB" } };

    for (const auto& c : cases)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (juce::File ("/usr/share/fonts/truetype/lato").getChildFile (c.file).loadFileAsData (data));
        registerFont (c.file, data, c.id);

        auto typeface = fonts.getCustomTypeface (c.id);
        ASSERT_NE (typeface, nullptr);

        // Kerning-pair letters, combining marks, a ligature, and characters Lato lacks.
        const juce::juce_wchar characters[] = { 'A', 'V', 'T', 'o', 0x301, 0x308, 0x327, 0xfb01, 0x4e2d, 0x1f600, 0xe000 };

        for (const auto ch : characters)
        {
            const auto text = juce::String::charToString (ch);
            EXPECT_NEAR (fonts.getStringWidthForFont (text, c.id, 1.0f, 0.0f), typeface->getStringWidth (text), 1.0e-6f)
                << c.file << " " << (int) ch;
        }
    }
}

} // namespace orvo
