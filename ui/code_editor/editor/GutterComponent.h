#pragma once

#include "ui/code_editor/document/TextDocument.h"
#include "ui/code_editor/editor/Breakpoint.h"

namespace mcl
{

/** The strip at the left edge of the text editor: line numbers, fold markers, the rows that
    carry a selection, the stopped line and flashes of lines a running script reports.

    It covers the whole editor but paints (and takes clicks) only in its strip, except for the
    stopped line and the flashes, which tint rows across its full width.
*/
class GutterComponent  : public juce::Component,
                         public FoldableLineRange::Listener,
                         public juce::Value::Listener
{
public:
    using Breakpoint = mcl::Breakpoint;

    /** Told when breakpoints are added, removed or edited, so that the script can be compiled
        again; held by weak reference.
    */
    class BreakpointListener
    {
    public:
        virtual ~BreakpointListener() { masterReference.clear(); }
        virtual void breakpointsChanged (GutterComponent& g) { juce::ignoreUnused (g); }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (BreakpointListener)
    };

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

    int getNumBreakpoints() const noexcept { return breakpoints.size(); }

    //==============================================================================
    void addBreakpointListener (BreakpointListener* l);
    void removeBreakpointListener (BreakpointListener* l);

    /** Tells the listeners (only while recompileOnBreakpointChange is set) and repaints. */
    void notifyBreakpointListeners();
    void valueChanged (juce::Value&) override { notifyBreakpointListeners(); }

    /** Rewrites the breakpoints' lines of the code; false (and the code unchanged) without any. */
    bool injectBreakpoints (juce::String& code);

    /** The first breakpoint on the row, or null. */
    Breakpoint* getBreakpoint (int row) const;
    const juce::ReferenceCountedArray<Breakpoint>& getBreakpoints() const noexcept { return breakpoints; }

    /** The breakpoint context menu for the hovered row, and what choosing an item does. */
    juce::PopupMenu createBreakpointMenu() const;
    void handleBreakpointMenuResult (int result);

    /** The row a gutter point lies on, as the mouse hovers it. */
    void updateHoveredRow (juce::Point<float> position);
    int getHoveredRow() const noexcept { return hoveredRow.rowNumber; }

    bool recompileOnBreakpointChange = true;
    bool createProfilingBreakpoints = false;

private:
    void paintFoldMarker (juce::Graphics& g, const TextDocument::RowData& row, juce::Rectangle<float> r, int lineType);
    void paintBreakpoints (juce::Graphics& g, const juce::Array<TextDocument::RowData>& rows);
    void toggleBreakpoint();

    bool breakpointsActive = false;
    BlinkHandler blinkHandler { *this };
    juce::CodeDocument::Position executionLine;
    bool executionLineValid = false;
    juce::ReferenceCountedArray<Breakpoint> breakpoints;
    juce::Array<juce::WeakReference<BreakpointListener>> breakpointListeners;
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
