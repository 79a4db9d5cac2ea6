/*  Parses a style sheet of 1,000 rules (types, classes, ids, states, ancestor parts and
    shorthands) and then styles 1,000 components below one CSS root through the collection, first
    cold (every merged sheet is built) and then again from the per-component cache. Prints the
    best of the runs for each.

    style_sheet_benchmark [repeats=5] [--html <file>]

    With --html it also writes the same sheet and tree as a page that times the same two steps
    in a browser (headless Chromium is the peer: benchmarks/css-chromium.sh runs both).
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
constexpr int numComponents = 1000;
constexpr int numClasses = 50;

struct Root  : public juce::Component, public CSSRootComponent {};

juce::String createSheet()
{
    juce::StringArray rules;
    juce::Random r (42);

    for (int i = 0; i < numRules; ++i)
    {
        juce::String css;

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
            << " transition: background-color 0.2s ease; }";
        rules.add (css);
    }

    return rules.joinIntoString ("\n") + "\n";
}

// Component i: a button for even i, else a plain component (a "div"); class c(i % 50), id "id<i>".
bool isButton (int i)   { return i % 2 == 0; }

/** The same sheet and tree for the browser: each run parses a fresh copy of the sheet (a
    comment makes its text new, so no parsed sheet is reused) and styles a fresh tree, reading
    one computed value of every element, which makes the browser compute all their styles.
*/
juce::String createPage (const juce::String& css, int repeats)
{
    juce::String page;
    page << "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body><div id='out'></div>\n"
         << "<script type='text/plain' id='sheet'>" << css << "</script>\n<script>\n"
         << "const css = document.getElementById('sheet').textContent;\n"
         << "let parse = 1e9, cold = 1e9, cached = 1e9;\n"
         << "for (let run = 0; run < " << repeats << "; ++run) {\n"
         << "  const root = document.createElement('div');\n"
         << "  const panel = document.createElement('div');\n"
         << "  panel.className = 'panel';\n"
         << "  root.appendChild(panel);\n"
         << "  const elements = [];\n"
         << "  for (let i = 0; i < " << numComponents << "; ++i) {\n"
         << "    const e = document.createElement(i % 2 == 0 ? 'button' : 'div');\n"
         << "    e.className = 'c' + (i % " << numClasses << ");\n"
         << "    e.id = 'id' + i;\n"
         << "    panel.appendChild(e);\n"
         << "    elements.push(e);\n"
         << "  }\n"
         << "  document.body.appendChild(root);\n"
         << "  document.body.offsetHeight;\n"
         << "  let start = performance.now();\n"
         << "  const style = document.createElement('style');\n"
         << "  style.textContent = '/* run ' + run + ' */\\n' + css;\n"
         << "  document.head.appendChild(style);\n"
         << "  if (style.sheet.cssRules.length < " << numRules << ") throw 'rules missing';\n"
         << "  parse = Math.min(parse, performance.now() - start);\n"
         << "  start = performance.now();\n"
         << "  let n = 0;\n"
         << "  for (const e of elements) n += getComputedStyle(e).color.length > 0 ? 1 : 0;\n"
         << "  cold = Math.min(cold, performance.now() - start);\n"
         << "  start = performance.now();\n"
         << "  for (const e of elements) n += getComputedStyle(e).color.length > 0 ? 1 : 0;\n"
         << "  cached = Math.min(cached, performance.now() - start);\n"
         << "  root.remove();\n"
         << "  style.remove();\n"
         << "}\n"
         << "document.getElementById('out').textContent = 'chromium parse ' + parse.toFixed(2) + ' ms, style cold '"
         << " + cold.toFixed(2) + ' ms, style cached ' + cached.toFixed(2) + ' ms';\n"
         << "</script></body></html>\n";
    return page;
}

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto repeats = 5;
    juce::File pageFile;

    for (int i = 1; i < argc; ++i)
    {
        juce::String arg (argv[i]);

        if (arg == "--html" && i + 1 < argc)
            pageFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
            repeats = juce::jmax (1, arg.getIntValue());
    }

    const auto css = createSheet();

    if (pageFile != juce::File() && ! pageFile.replaceWithText (createPage (css, repeats)))
    {
        std::cerr << "cannot write " << pageFile.getFullPathName() << "\n";
        return 1;
    }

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
            juce::Component* c = isButton (i) ? (juce::Component*) new juce::TextButton() : new juce::Component();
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
