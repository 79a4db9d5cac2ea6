// Feeds arbitrary text, as a script or project hands over a style sheet, to the colouring
// tokeniser, the parser and the collection: the sheets are matched to a small component tree,
// every "@import" brings the same text in again (so imports that come back to themselves are
// met at once), the values are read through the getters that drawing uses, and the tree is
// painted, laid out as flexboxes and animated through a state change (background-image URLs go
// to the data provider); each component's markdown style is built from its sheets.
#include "fuzz/FuzzCorpus.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/css/LanguageManager.h"
#include "ui/css/Parser.h"
#include "ui/css/Renderer.h"
#include "ui/css/ShadowParser.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo::simple_css;

    struct EchoProvider  : public StyleSheet::Collection::DataProvider
    {
        juce::Font loadFont (const juce::String&, const juce::String&) override   { return juce::Font (12.0f); }
        juce::String importStyleSheet (const juce::String&) override             { return text; }

        juce::Image loadImage (const juce::String& url) override
        {
            // A picture whose size follows the address, so that image placement is exercised.
            juce::Image image (juce::Image::ARGB, 1 + url.length() % 64, 1 + url.hashCode() % 16 + 16, true);
            image.clear (image.getBounds(), juce::Colours::red);
            return image;
        }

        juce::String text;
    };

    struct Root  : public juce::Component, public CSSRootComponent
    {
        StyleSheet::Collection::DataProvider* createDataProvider() override   { return new EchoProvider(); }
    };

    void paint (Root& root, juce::Component& c)
    {
        auto sheet = root.css.getForComponent (&c);

        if (sheet == nullptr)
            return;

        juce::Image image (juce::Image::ARGB, 120, 40, true);
        juce::Graphics g (image);
        Renderer r (&c, root.stateWatcher);

        for (auto state : { 0, 8 })
        {
            r.setPseudoClassState (state, true);
            root.stateWatcher.checkChanges (r.getTarget(), sheet, state);
            root.animator.advance (40.0);
            r.drawBackground (g, { 0.0f, 0.0f, 120.0f, 40.0f }, sheet);
            r.renderText (g, { 0.0f, 0.0f, 120.0f, 40.0f }, "Text", sheet);
            r.drawImage (g, image, { 0.0f, 0.0f, 120.0f, 40.0f }, sheet, true);
        }
    }

    void tokenise (const juce::String& text)
    {
        juce::CodeDocument doc;
        doc.replaceAllContent (text);
        LanguageManager::Tokeniser tokeniser;
        juce::CodeDocument::Iterator it (doc);

        while (! it.isEOF())
        {
            auto before = it.getPosition();
            tokeniser.readNextToken (it);

            if (it.getPosition() == before && ! it.isEOF())
                __builtin_trap();   // a token that consumes nothing would hang the editor
        }
    }

    void readValues (const StyleSheet& sheet)
    {
        juce::Rectangle<float> area (0, 0, 120, 40);

        for (auto& list : sheet.properties)
        {
            for (auto& p : list)
            {
                for (auto& e : p.entries)
                {
                    PropertyKey key (p.name, e.stateFlags);
                    sheet.getPixelValue (area, key, 0.0f);
                    sheet.getColourOrGradient (area, key, {});
                    ShadowParser (sheet.getPropertyValueString (key), area).getShadowParameters (false);
                    sheet.getText ("text", PseudoState (e.stateFlags));
                    sheet.getURLFromProperty (key);
                }
            }
        }

        for (auto e : { PseudoElementType::None, PseudoElementType::Before, PseudoElementType::After2 })
        {
            PseudoState state (8, e);
            sheet.getBorderData (area, state);
            sheet.getBorderPath (area, state);
            sheet.getElementArea (area, state);
            sheet.getTransform (area, state);
            sheet.getShadow (area, { "box-shadow", state }, true);
        }

        sheet.getPositionedArea (area, { "margin", 0 });
        sheet.growArea (area, { "padding", 0 });
        sheet.removePseudoAreas (area, 0);
        sheet.getOpacity (8);
        sheet.getMouseCursor();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("@import 'a.css';\n@font-face { font-family: 'A B'; src: url('x.ttf'); }\n"
                              "* { color: red; --gap: 4px; }\n.panel button:hover, #ok::before { margin: 1px 2px var(--gap);"
                              " background: linear-gradient(45deg, rgba(1, 2, 3, 0.5) 20% 60%, #abc); transition: all 0.5s ease-in 10ms;"
                              " box-shadow: 0px 2px 4px red, inset 1px 1px black; width: calc(100% - min(10px, 2em)) !important; }"),
        FuzzCorpus::fromText ("div { border: 1px solid hsl(120, 50%, 50%); border-radius: 3px 4px; transform: rotate(5deg) scale(2);"
                              " content: 'a;b'; color: color-mix(in srgb, red 40%, blue); opacity: clamp(0, 50%, 1); }"),
        // Variables that double each other at every replacement.
        FuzzCorpus::fromText ("a { --a: calc(var(--b)+var(--b)); --b: calc(var(--a)+var(--a)); width: calc(var(--a)); }"),
        // Shadows moved or spread far beyond the graphics context's coordinate range.
        FuzzCorpus::fromText ("div { box-shadow: 0 99999999px 99999999px 99999999px red, inset -1e12px 0 0 1e12px blue;"
                              " text-shadow: 99999999px 0 2px red; transition: all 1ms; } div:hover { box-shadow: none; }"),
        // Lengths, scales and gradients beyond the integer range of JUCE's renderer and flex box.
        FuzzCorpus::fromText ("button { width: 1e12px; height: 1e12px; border: 1e12px solid red; border-radius: 1e12px;"
                              " margin: -1e12px; transform: translate(1e12px, 1e12px) scale(1e12); background-size: 1e12px;"
                              " background: linear-gradient(red, blue); } .panel { display: flex; gap: 1e12px; }"
                              " .primary { width: 1e12px; flex-grow: 1e30; } #ok { height: 1e38px; min-width: 1e12px; }"),
        // Numbers that overflow an int in JUCE's own readers, at every place a number is read.
        FuzzCorpus::fromText ("div { color: rgba(99999999999999999999, 1e66666666666666612, nan, inf);"
                              " background: linear-gradient(99999999999999999999deg, red -99999999999999999999%, blue 1e66666666666666612%);"
                              " order: 1e66666666666666612; transition: all 1ms cubic-bezier(1e66666666666666612, nan, inf, -);"
                              " width: red~blue~1e66666666666666612; } div:hover { color: rgb(-, , inf);"
                              " transition: color 1ms steps(99999999999999999999, end); order: -99999999999999999999; }"
                              " .panel { display: flex; } .primary { order: nan; } #ok { order: inf; }"),
        // Numbers no double holds whose exponent alone does not say whether they are huge or tiny.
        FuzzCorpus::fromText ("div { color: rgba(0, 0, 0, 0." + juce::String::repeatedString ("0", 400) + "1);"
                              " order: 1" + juce::String::repeatedString ("0", 400) + "e-50; width: 0."
                              + juce::String::repeatedString ("0", 400) + "1e5px; }"),
        // An outline path that cannot be fitted: a line without height at y = 7e18.
        FuzzCorpus::fromText ("div { background-image: '19.t0F.....9mjvdwF...RP9mjvdA'; border: 2px solid red; }"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);

    tokenise (text);

    Parser parser (text);
    parser.parse();

    Root root;
    juce::Component panel;
    juce::TextButton button;
    root.addChildComponent (panel);
    panel.addChildComponent (button);
    ComponentStyleProperties::writeSelectorsToProperties (panel, { ".panel" });
    ComponentStyleProperties::writeSelectorsToProperties (button, { ".primary", "#ok" });
    button.getProperties().set ("inline-style", text.substring (0, 256));

    root.css = parser.getCSSValues();

    EchoProvider provider;
    provider.text = text;
    root.css.performAtRules (&provider);
    root.css.toString();

    for (auto* c : { (juce::Component*) &root, &panel, (juce::Component*) &button })
    {
        if (auto sheet = root.css.getForComponent (c))
        {
            readValues (*sheet);
            paint (root, *c);
        }

        root.css.createMarkdownStyle (c);
    }

    // The same sheets laying out a flexbox of three children, and its automatic sizes.
    FlexboxComponent box (Selector (juce::String (".panel")));
    juce::Component a, b;
    juce::TextButton c ("c");
    ComponentStyleProperties::writeSelectorsToProperties (a, { ".primary" });
    ComponentStyleProperties::writeSelectorsToProperties (b, { "#ok" });
    root.addChildComponent (box);

    for (auto* child : { &a, &b, (juce::Component*) &c })
        box.addFlexItem (*child);

    box.setBounds (0, 0, 300, 200);
    box.setCSS (root.css);
    box.getAutoHeightForWidth (300.0f);
    box.getAutoWidthForHeight (200.0f);

    return 0;
}
