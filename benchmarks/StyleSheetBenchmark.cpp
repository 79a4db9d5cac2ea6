/*  Parses a style sheet of 1,000 rules (types, classes, ids, states, ancestor parts and
    shorthands) and then styles 500 components below one CSS root through the collection, first
    cold (every merged sheet is built) and then again from the per-component cache. Prints the
    three times.

    style_sheet_benchmark [repeats=5]
*/

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"

#include <chrono>
#include <iostream>

namespace
{
using namespace orvo::simple_css;

constexpr int numRules = 1000;
constexpr int numComponents = 500;
constexpr int numClasses = 50;

struct Root  : public juce::Component, public CSSRootComponent {};

juce::String createSheet()
{
    juce::String css;
    juce::Random r (42);

    for (int i = 0; i < numRules; ++i)
    {
        switch (i % 5)
        {
            case 0:  css << "button.c" << r.nextInt (numClasses) << ":hover"; break;
            case 1:  css << ".panel .c" << r.nextInt (numClasses); break;
            case 2:  css << "#id" << r.nextInt (numComponents); break;
            case 3:  css << "div.c" << r.nextInt (numClasses) << ", .c" << r.nextInt (numClasses) << "::before"; break;
            default: css << ".c" << r.nextInt (numClasses); break;
        }

        css << " { color: rgba(" << r.nextInt (256) << ", 20, 30, 0.5); margin: " << r.nextInt (10) << "px 2px;"
            << " border: 1px solid #abc; border-radius: 3px; width: calc(100% - " << r.nextInt (20) << "px);"
            << " transition: background-color 0.2s ease; }\n";
    }

    return css;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto repeats = juce::jmax (1, argc > 1 ? juce::String (argv[1]).getIntValue() : 5);
    const auto css = createSheet();

    double parseMs = 1.0e9, coldMs = 1.0e9, cachedMs = 1.0e9;

    for (int run = 0; run < repeats; ++run)
    {
        auto start = std::chrono::steady_clock::now();
        Parser parser (css);

        if (auto r = parser.parse(); r.failed())
        {
            std::cerr << r.getErrorMessage() << "\n";
            return 1;
        }

        auto collection = parser.getCSSValues();
        parseMs = juce::jmin (parseMs, millisecondsSince (start));

        Root root;
        juce::Component panel;
        ComponentStyleProperties::writeSelectorsToProperties (panel, { ".panel" });
        root.addChildComponent (panel);
        juce::OwnedArray<juce::Component> components;

        for (int i = 0; i < numComponents; ++i)
        {
            juce::Component* c = (i % 2 == 0) ? (juce::Component*) new juce::TextButton() : new juce::Component();
            components.add (c);
            panel.addChildComponent (c);
            ComponentStyleProperties::writeSelectorsToProperties (*c, { ".c" + juce::String (i % numClasses),
                                                                        "#id" + juce::String (i) });
        }

        root.css = std::move (collection);

        start = std::chrono::steady_clock::now();
        int styled = 0;

        for (auto* c : components)
            styled += root.css.getForComponent (c) != nullptr ? 1 : 0;

        coldMs = juce::jmin (coldMs, millisecondsSince (start));

        start = std::chrono::steady_clock::now();

        for (auto* c : components)
            styled += root.css.getForComponent (c) != nullptr ? 1 : 0;

        cachedMs = juce::jmin (cachedMs, millisecondsSince (start));

        if (styled != 2 * numComponents)
        {
            std::cerr << "only " << styled << " lookups found a style\n";
            return 1;
        }
    }

    std::cout << "parse " << numRules << " rules: " << parseMs << " ms\n"
              << "style " << numComponents << " components (cold): " << coldMs << " ms\n"
              << "style " << numComponents << " components (cached): " << cachedMs << " ms\n";
    return 0;
}
