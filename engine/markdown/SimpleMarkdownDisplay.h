#pragma once

#include "engine/foundation/ui/ComponentWithHeightForWidth.h"
#include "engine/foundation/ui/ScrollbarFader.h"
#include "engine/markdown/MarkdownRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Shows one markdown text in a vertically scrolling viewport, or, with resizeToFit, grows to
    the height of its text instead of scrolling. A left click on a link follows it (a new
    entry of the renderer's history). Message thread only.
*/
class SimpleMarkdownDisplay  : public juce::Component,
                               public ComponentWithHeightForWidth
{
public:
    SimpleMarkdownDisplay();
    ~SimpleMarkdownDisplay() override;

    /** Parses the text and shows it; with resizeToFit the display takes the text's height at
        its current width, plus 1.
    */
    void setText (const juce::String& markdownText);

    /** The height of the text at the content's width, as last laid out. */
    float getTotalHeight() const noexcept               { return totalHeight; }

    /** The height the text needs at this width, with the margins: a layout that gives the
        display no height of its own sizes it by this.
    */
    float getHeightForWidth (float width) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Colour backgroundColour { juce::Colours::transparentBlack };
    bool resizeToFit = false;
    int margin = 0;

    MarkdownRenderer renderer;
    juce::Viewport viewport;

private:
    struct InternalComp  : public juce::Component
    {
        explicit InternalComp (SimpleMarkdownDisplay& d) : display (d) {}

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;

        SimpleMarkdownDisplay& display;
    };

    InternalComp content;
    ScrollbarFader fader;
    float totalHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleMarkdownDisplay)
};

} // namespace orvo
