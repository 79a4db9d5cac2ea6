#include "ui/multipage/DialogDescription.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/multipage/PropertyIds.h"

#include <gtest/gtest.h>

extern "C" const char orvoLatoRegularData[], orvoLatoRegularDataEnd[];

namespace orvo::multipage
{

namespace
{
    // As the state loads fonts that name no asset: the built-in face.
    juce::Font plainFont (const juce::String&)
    {
        return LatoFonts::getRegular (13.0f);
    }

    juce::StringArray keysOf (const juce::var& v)
    {
        juce::StringArray keys;

        if (auto* o = v.getDynamicObject())
            for (const auto& p : o->getProperties())
                keys.add (p.name.toString());

        return keys;
    }

    juce::String storeAndRead (const juce::String& text, bool addEmptyPage)
    {
        const auto document = juce::JSON::parse (text);
        const auto d = DialogDescription::fromJSON (document, plainFont, addEmptyPage);
        return juce::JSON::toString (d.toJSON (document[PropertyId::GlobalState], {}, {}));
    }

    const char* richDocument = R"({
        "LayoutData": { "StyleSheet": "Bright", "Style": "#title { color: red; }", "DialogWidth": 640 },
        "Properties": { "Header": "Install", "Subtitle": "Step by step", "Version": "2.1.0", "Extra": 5 },
        "GlobalState": { "target": "/tmp/x", "numbers": [1, 2.5, "three"] },
        "Children": [
            { "Type": "List", "ID": "page1", "Children": [
                { "Type": "TextInput", "ID": "name", "Text": "Name", "Unknown": { "kept": true } },
                { "Type": "Button", "ID": "go", "Trigger": true }
            ] },
            { "Type": "MarkdownText", "Text": "Done $name" }
        ]
    })";
}

TEST (DialogDescription, ADialogStoredAndReadBackGivesTheSameJson)
{
    const auto once = storeAndRead (richDocument, true);
    const auto twice = storeAndRead (once, true);

    EXPECT_EQ (once, twice);

    // What no type reads is written back untouched.
    const auto stored = juce::JSON::parse (once);
    EXPECT_EQ (stored[PropertyId::Properties]["Extra"], juce::var (5));
    EXPECT_TRUE ((bool) stored[PropertyId::Children][0][PropertyId::Children][0]["Unknown"]["kept"]);
    EXPECT_EQ (stored[PropertyId::GlobalState]["numbers"][2].toString(), "three");
    EXPECT_EQ ((int) stored[PropertyId::LayoutData]["DialogWidth"], 640);
    EXPECT_EQ ((int) stored[PropertyId::LayoutData]["DialogHeight"], 600);
}

TEST (DialogDescription, WritesTheTopLevelKeysInStoredOrder)
{
    const auto stored = juce::JSON::parse (storeAndRead ("{}", false));

    EXPECT_EQ (keysOf (stored), juce::StringArray ({ "StyleData", "Properties", "LayoutData",
                                                     "GlobalState", "Children", "Assets" }));
    EXPECT_TRUE (stored[PropertyId::GlobalState].isObject());
    EXPECT_EQ (stored[PropertyId::Assets].size(), 0);
}

TEST (DialogDescription, ADocumentWithoutPropertiesGetsTheNineDefaultsInOrder)
{
    const auto properties = juce::JSON::parse (storeAndRead ("{}", false))[PropertyId::Properties];

    EXPECT_EQ (keysOf (properties), juce::StringArray ({ "Header", "Subtitle", "Image", "ProjectName", "Company",
                                                         "Version", "BinaryName", "Icon", "UseGlobalAppData" }));
    EXPECT_EQ (properties[PropertyId::ProjectName].toString(), "MyProject");
    EXPECT_EQ (properties[PropertyId::BinaryName].toString(), "My Binary");
    EXPECT_FALSE ((bool) properties[PropertyId::UseGlobalAppData]);
}

TEST (DialogDescription, OnlyAMissingPageListGetsTheEmptyPage)
{
    struct Case { const char* document; bool addEmptyPage; int numPages; };

    const Case cases[] = {
        { R"({})", true, 1 },
        { R"({})", false, 0 },
        { R"({"Children": "not a list"})", true, 1 },
        { R"({"Children": {"Type": "List"}})", false, 0 },
        { R"({"Children": []})", true, 0 },
        { R"({"Children": [{"Type": "Column"}, {"Type": "List"}]})", true, 2 },
    };

    for (const auto& c : cases)
    {
        const auto d = DialogDescription::fromJSON (juce::JSON::parse (c.document), plainFont, c.addEmptyPage);
        ASSERT_TRUE (d.pageListData.isArray()) << c.document;
        EXPECT_EQ (d.pageListData.size(), c.numPages) << c.document;

        if (c.numPages == 1 && c.addEmptyPage)
        {
            EXPECT_EQ (d.pageListData[0][PropertyId::Type].toString(), "List");
        }
    }
}

TEST (DialogDescription, ReadingDoesNotChangeTheCallersDocument)
{
    const auto document = juce::JSON::parse (R"({"Children": "none"})");
    DialogDescription::fromJSON (document, plainFont, true);
    EXPECT_EQ (document[PropertyId::Children].toString(), "none");
}

TEST (DialogDescription, WritingRemovesOnValueAtEveryDepth)
{
    auto document = juce::JSON::parse (R"({
        "Properties": { "onValue": 1, "Header": "H" },
        "Children": [ { "Type": "List", "onValue": "x", "Children": [ [ { "onValue": 2, "ID": "deep" } ] ] } ],
        "GlobalState": { "a": { "onValue": 3 } }
    })");

    const auto d = DialogDescription::fromJSON (document, plainFont, false);
    const auto text = juce::JSON::toString (d.toJSON (document[PropertyId::GlobalState], {}, {}));

    EXPECT_FALSE (text.contains ("onValue")) << text;
    EXPECT_TRUE (text.contains ("deep"));

    // The live description keeps its callbacks; only the written copy loses them.
    EXPECT_TRUE (d.pageListData[0].hasProperty ("onValue"));
}

TEST (DialogDescription, StyleDataWithoutAnObjectHasTheDarkBackground)
{
    const auto d = DialogDescription::fromJSON (juce::var(), plainFont, false);
    EXPECT_EQ (d.styleData.bgColour, juce::Colour (0xff333333));

    const auto read = DialogDescription::fromJSON (juce::JSON::parse (R"({"StyleData": {"FontSize": 21}})"), plainFont, false);
    EXPECT_FLOAT_EQ (read.styleData.fontSize, 21.0f);
}

TEST (DialogDescription, FontsOfFontAssetsAreWrittenAsTheirReferences)
{
    Asset::Ptr font (new Asset());
    font->type = Asset::Type::Font;
    font->id = "lato";
    font->data.append (orvoLatoRegularData, (size_t) (orvoLatoRegularDataEnd - orvoLatoRegularData));

    Asset::Ptr other (new Asset());
    other->type = Asset::Type::Text;
    other->id = "notes";
    other->filename = "notes.md";

    Asset::List assets;
    assets.add (font);
    assets.add (other);

    // The default style data names the built-in Lato faces.
    const auto d = DialogDescription::fromJSON (juce::var(), plainFont, false);
    const auto stored = d.toJSON ({}, assets, {});

    EXPECT_EQ (stored[PropertyId::StyleData]["Font"].toString(), "${lato}");
    EXPECT_EQ (stored[PropertyId::Assets].size(), 2);
    EXPECT_EQ (stored[PropertyId::Assets][1][PropertyId::Filename].toString(), "notes.md");
    EXPECT_FALSE (stored[PropertyId::Assets][0].hasProperty (PropertyId::Data));
}

} // namespace orvo::multipage
