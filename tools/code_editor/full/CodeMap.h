#pragma once

#include "tools/code_editor/document/TextDocument.h"

namespace mcl
{

/** The overview strip at the right edge of a full editor: the whole document in miniature,
    a coloured rectangle per character, with the displayed rows and the selections marked.
    A click glides the editor to the clicked rows, a drag scrolls it directly. Documents of
    10,000 lines or more are not mapped.
*/
class CodeMap  : public juce::Component,
                 public juce::CodeDocument::Listener,
                 public juce::Timer,
                 public Selection::Listener
{
public:
    static constexpr int maxLines = 10000;

    struct ColouredRectangle
    {
        int lineNumber = 0;
        bool upperCase = false;
        juce::Colour colour;
        int characterIndex = 0;
        juce::Rectangle<float> area;
    };

    /** Rebuilds the map 300 ms after the last change. */
    struct DelayedUpdater  : public juce::Timer
    {
        explicit DelayedUpdater (CodeMap& m) : map (m) {}
        void timerCallback() override { map.rebuild(); stopTimer(); }
        CodeMap& map;
    };

    explicit CodeMap (TextDocument& d);
    ~CodeMap() override;

    void rebuild();
    bool isActive() const;
    int getNumLinesToShow() const;
    float getYForLine (int row) const;
    int getLineNumberFromY (float y) const;
    void updateMapLines (juce::Range<int> r);

    juce::CodeTokeniser* getTokeniser() const;
    const juce::CodeEditorComponent::ColourScheme* getColourScheme() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void codeDocumentTextInserted (const juce::String&, int) override { delayedUpdater.startTimer (300); }
    void codeDocumentTextDeleted (int, int) override                  { delayedUpdater.startTimer (300); }
    void timerCallback() override;
    void selectionChanged() override                                  { delayedUpdater.startTimer (300); }
    void displayedRowsChanged (juce::Range<int> rows) override        { updateMapLines (rows); }

    const juce::Array<ColouredRectangle>& getRectangles() const noexcept { return colouredRectangles; }
    juce::Range<int> getMapLines() const noexcept                     { return mapLines; }
    juce::Range<int> getDisplayedLines() const noexcept               { return displayedLines; }

    bool hoverPreviewEnabled = true;

private:
    DelayedUpdater delayedUpdater { *this };
    juce::Array<ColouredRectangle> colouredRectangles;
    TextDocument& document;
    bool dirty = true;
    float currentAnimatedLine = -1.0f, targetAnimatedLine = -1.0f;
    int hoveredLine = -1;
    bool isDragging = false;
    juce::Range<int> displayedLines, mapLines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeMap)
};

} // namespace mcl
