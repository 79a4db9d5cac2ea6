/*  Lays out a markdown document of 2,000 lines with 50 tables and 100 code blocks (headlines,
    paragraphs with bold, code and links, and lists between them) at a width of 800 pixels, with
    the fonts' own measuring. Prints the best of the runs for parsing and for the layout (the
    renderer's total height at the width: first on a new renderer, which also makes the code
    views, then forced on the same one, so every element is measured again).

    markdown_layout_benchmark [repeats=5]

    The peer, in the same run: juce::TextLayout laying out the document's text as one
    attributed string of the same font at the same width (the framework's own line breaking,
    without tables or code). The aim is a layout under 100 ms in a release build.
*/

#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownRenderer.h"

#include <chrono>
#include <iostream>

namespace
{

constexpr int numTables = 50;
constexpr int numCodeBlocks = 100;
constexpr int numLines = 2000;

juce::String createDocument()
{
    juce::StringArray lines;
    juce::Random r (7);
    int tables = 0, codeBlocks = 0, section = 0;

    const auto addParagraph = [&]
    {
        lines.add ("Some **bold** words, a `code span` and a [link](/page" + juce::String (r.nextInt (100))
                   + ") in a paragraph long enough to wrap over two or three lines at the width of the page.");
        lines.add ({});
    };

    while (lines.size() < numLines)
    {
        lines.add ("## Section " + juce::String (++section));
        lines.add ({});
        addParagraph();

        if (tables < numTables)
        {
            lines.add ("| Name | Type | Description |");
            lines.add ("| --- | -- | ------ |");

            for (int row = 0; row < 4; ++row)
                lines.add ("| item" + juce::String (row) + " | `int` | What the item " + juce::String (row) + " does in a few words |");

            lines.add ({});
            ++tables;
        }

        for (int i = 0; i < 2 && codeBlocks < numCodeBlocks; ++i)
        {
            lines.add ("```javascript");

            for (int l = 0; l < 5; ++l)
                lines.add ("var x" + juce::String (l) + " = Math.round(" + juce::String (r.nextInt (1000)) + ");");

            lines.add ("```");
            lines.add ({});
            ++codeBlocks;
        }

        lines.add ("- a first item");
        lines.add ("- a second item with `code`");
        lines.add ({});
        addParagraph();
    }

    return lines.joinIntoString ("\n") + "\n";
}

template <typename Function>
double bestMilliseconds (int repeats, Function&& f)
{
    double best = 1.0e30;

    for (int i = 0; i < repeats; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min (best, elapsed.count());
    }

    return best;
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto repeats = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 5;
    const auto document = createDocument();
    const auto width = 800.0f;

    // The first layout also makes the code views of the blocks.
    double firstMs = 1.0e30;

    for (int i = 0; i < repeats; ++i)
    {
        orvo::MarkdownRenderer fresh ("");
        fresh.setNewText (document);
        firstMs = std::min (firstMs, bestMilliseconds (1, [&] { fresh.getHeightForWidth (800.0f); }));
    }

    orvo::MarkdownRenderer renderer ("");
    float height = 0.0f;

    const auto parseMs = bestMilliseconds (repeats, [&] { renderer.setNewText (document); });
    const auto layoutMs = bestMilliseconds (repeats, [&] { height = renderer.getHeightForWidth (width, true); });

    int tables = 0, codeBlocks = 0;

    for (auto* e : renderer.getElements())
    {
        tables += dynamic_cast<orvo::MarkdownParser::MarkdownTable*> (e) != nullptr ? 1 : 0;
        codeBlocks += dynamic_cast<orvo::MarkdownParser::CodeBlock*> (e) != nullptr ? 1 : 0;
    }

    juce::AttributedString plain;
    plain.append (document, renderer.getNormalFont (renderer.getStyleData().fontSize));
    plain.setWordWrap (juce::AttributedString::byWord);

    const auto peerMs = bestMilliseconds (repeats, [&]
    {
        juce::TextLayout layout;
        layout.createLayout (plain, width);
    });

    std::cout << "document: " << juce::StringArray::fromLines (document).size() << " lines, "
              << renderer.getElements().size() << " elements, " << tables << " tables, "
              << codeBlocks << " code blocks; height " << height << " at width " << width << "\n"
              << "parse:  " << parseMs << " ms\n"
              << "first layout, code views made: " << firstMs << " ms (aim: under 100 ms in a release build)\n"
              << "layout again, forced: " << layoutMs << " ms\n"
              << "peer juce::TextLayout of the same text: " << peerMs << " ms; ratio layout/peer "
              << layoutMs / peerMs << "\n";

    return renderer.getParseResult().wasOk() ? 0 : 1;
}
