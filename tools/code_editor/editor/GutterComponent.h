#pragma once

#include "tools/code_editor/document/TextDocument.h"

namespace mcl
{

/** The strip at the left edge of the text editor: line numbers, fold markers, the rows that
    carry a selection, the stopped line and flashes of lines a running script reports.

    It covers the whole editor but paints (and takes clicks) only in its strip, except for the
    stopped line and the flashes, which tint rows across its full width.
*/
class GutterComponent  : public juce::Component,
                         public FoldableLineRange::Listener
{
public:
    /** Short flashes of lines, fading out over about 0.8 seconds. */
    class BlinkHandler  : public juce::Timer
    {
    public:
        explicit BlinkHandler (GutterComponent& g) : gutter (g) {}

        /** One-based line. */
        void addBlink (int lineNumber);
        void timerCallback() override;
        void paintBlinks (juce::Graphics& g, const juce::Array<TextDocument::RowData>& rows);

        struct BlinkState
        {
            int line = 0;
            float alpha = 0.0f;
        };

        juce::Array<BlinkState> states;

    private:
        GutterComponent& gutter;
    };

    explicit GutterComponent (TextDocument& d);
    ~GutterComponent() override;

    float getGutterWidth() const;
    juce::Rectangle<float> getRowBounds (const TextDocument::RowData& row) const;
    void setViewTransform (const juce::AffineTransform& t);

    /** One-based; -1 clears it. */
    void setExecutionLine (int lineNumber);
    void blinkLine (int lineNumber) { blinkHandler.addBlink (lineNumber); }
    void setMarkedLine (int row, const juce::String& text);
    void setBreakpointsActive (bool shouldBeActive) { breakpointsActive = shouldBeActive; repaint(); }

    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    void foldStateChanged (FoldableLineRange::WeakPtr) override { repaint(); }
    void rangesRebuilt (FoldableLineRange::WeakPtr) override    { repaint(); }

    int getNumBreakpoints() const noexcept { return numBreakpoints; }

private:
    void paintFoldMarker (juce::Graphics& g, const TextDocument::RowData& row, juce::Rectangle<float> r, int lineType);

    bool breakpointsActive = false;
    BlinkHandler blinkHandler { *this };
    juce::CodeDocument::Position executionLine;
    bool executionLineValid = false;
    int numBreakpoints = 0;
    TextDocument::RowData hoveredRow;
    int markedLine = -1;
    juce::String markedText;
    float scaleFactor = 1.0f;
    TextDocument& document;
    juce::AffineTransform viewTransform;

    JUCE_DECLARE_WEAK_REFERENCEABLE (GutterComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GutterComponent)
};

} // namespace mcl
