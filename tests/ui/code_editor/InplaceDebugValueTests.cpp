/*
 * Checks the labels an editor shows behind lines that carry a debug value, and the wrapper that
 * pads a popup's content. A fake language hands out two values, one with a source that counts
 * popup requests. The first test compares label position, width, icon, clicks and zoom with
 * figures worked out from the document's character cell; the second drives the wrapper alone,
 * without an editor.
 */
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::testing::EditorRig;
using Value = mcl::LanguageManager::InplaceDebugValue;
using Label = mcl::InplaceDebugValueComponent;

namespace
{
    struct CountingSource  : public Value::Source
    {
        explicit CountingSource (juce::String k) : kind (std::move (k)) {}

        juce::String getKind() const override { return kind; }

        // Returning null means no popup content has to be built; the counter alone shows that a
        // click got this far.
        juce::Component* createPopupComponent (const juce::MouseEvent&, juce::Component*) override
        {
            ++numPopups;
            return nullptr;
        }

        juce::String kind;
        int numPopups = 0;
    };

    /** A script language whose lines 0 and 1 carry values: one plain, one with a graph source. */
    struct ValueLanguage  : public mcl::testing::ScriptLanguage
    {
        explicit ValueLanguage (juce::CodeDocument& doc)
        {
            for (int line = 0; line < 2; ++line)
            {
                Value::Ptr v (new Value());
                v->line = line;
                v->location = juce::CodeDocument::Position (doc, line, 99);
                v->value = line == 0 ? "12.5" : "buffer";
                values.add (v);
            }

            // The value and this typed pointer share ownership, so the test can read numPopups
            // without a cast.
            values[1]->source = source = new CountingSource ("graph");
        }

        bool getInplaceDebugValues (juce::Array<Value*>& list) const override
        {
            for (auto* v : values)
                list.add (v);

            return true;
        }

        juce::ReferenceCountedArray<Value> values;
        juce::ReferenceCountedObjectPtr<CountingSource> source;
    };
}

TEST (InplaceDebugValues, LabelsSitBehindTheirLinesAndOnlyASourceGetsAnIcon)
{
    EditorRig r ("var a = 12.5;\nvar data = [];\n");
    auto* language = new ValueLanguage (r.code);
    r.editor->setLanguageManager (language);

    auto& labels = r.editor->getInplaceValues();
    ASSERT_EQ (labels.size(), 2);
    auto* plain = labels[0];
    auto* graph = labels[1];
    EXPECT_EQ (plain->getParentComponent(), r.editor.get());

    const auto cell = r.doc->getCharacterBounds ({ 0, 13 });
    const auto end = juce::Parallelogram<float> (cell.translated (r.doc->getCharacterRectangle().getWidth(), 0.0f))
                         .transformedBy (r.editor->getViewTransform()).getBoundingBox();
    EXPECT_EQ (plain->getX(), juce::roundToInt (end.getX()));
    // Four characters for "12.5" plus 20 pixels. The graph label has six for "buffer" and one more
    // cell height for its icon.
    EXPECT_EQ (plain->getWidth(), juce::roundToInt (4.0f * cell.getWidth() + 20.0f));
    EXPECT_TRUE (plain->icon.isEmpty());

    EXPECT_FALSE (graph->icon.isEmpty());
    EXPECT_EQ (graph->getWidth(), juce::roundToInt (6.0f * cell.getWidth() + 20.0f + cell.getHeight()));
    const auto k = (float) juce::jmin (graph->getWidth(), graph->getHeight());
    // The icon belongs in the square at the right end, inset by 3 pixels; the half pixel added
    // below absorbs rounding.
    const auto iconArea = juce::Rectangle<float> ((float) graph->getWidth() - k + 3.0f, 3.0f, k - 6.0f, (float) graph->getHeight() - 6.0f);
    EXPECT_TRUE (iconArea.expanded (0.5f).contains (graph->icon.getBounds()));

    plain->mouseDown (r.mouseAt ({}));
    graph->mouseDown (r.mouseAt ({}));
    EXPECT_EQ (language->source->numPopups, 1);

    // Zooming scales the font, not the width.
    const auto width = plain->getWidth();
    r.editor->setZoom (2.0f);
    EXPECT_NEAR (plain->font.getHeight(), r.doc->getFont().getHeight() * 1.4f, 0.01f);
    EXPECT_EQ (plain->getWidth(), width);

    // Painted: the text in its green.
    juce::Image image (juce::Image::ARGB, graph->getWidth(), graph->getHeight(), true);
    {
        juce::Graphics g (image);
        graph->paintEntireComponent (g, true);
    }

    int green = 0;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
        {
            auto p = image.getPixelAt (x, y);
            // Antialiased glyph edges blend, so a pixel counts when green leads red by more than
            // 20 and it isn't nearly transparent.
            green += (p.getGreen() > p.getRed() + 20 && p.getAlpha() > 40) ? 1 : 0;
        }

    EXPECT_GT (green, 5);
}

TEST (InplaceDebugValues, ThePopupWrapperFollowsItsContentsSize)
{
    // No EditorRig is built here, so the test brings up JUCE itself, before the first component
    // exists.
    const juce::ScopedJuceInitialiser_GUI gui;
    auto* content = new juce::Component();
    content->setSize (100, 50);
    Label::WrapperComponent w (content);
    EXPECT_EQ (w.getBounds(), juce::Rectangle<int> (0, 0, 120, 70));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (10, 10, 100, 50));

    // Resizing the content alone must resize the wrapper at once, since no message loop runs: 200
    // + 2 * 10 = 220 and 80 + 2 * 10 = 100.
    content->setSize (200, 80);
    EXPECT_EQ (w.getWidth(), 220);
    EXPECT_EQ (w.getHeight(), 100);
}
