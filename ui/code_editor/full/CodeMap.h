#pragma once

#include "ui/code_editor/document/TextDocument.h"
#include "ui/data_editors/PopupLookAndFeel.h"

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
    static constexpr int fadeInMs = 600, fadeOutMs = 200;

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

    /** The live preview beside the strip while the mouse hovers over it: the rows around the
        hovered one, drawn at two thirds of the document's size. A child of the map's parent.
    */
    class HoverPreview  : public juce::Component
    {
    public:
        HoverPreview (CodeMap& parentMap, int rowToCentre);

        void setCentreRow (int row);
        void paint (juce::Graphics& g) override;

        juce::Range<int> getRows() const noexcept     { return rows; }
        int getCentreRow() const noexcept             { return centreRow; }

    private:
        CodeMap& map;
        juce::Range<int> rows;
        int centreRow = 0;
        const float zoom = 1.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverPreview)
    };

    explicit CodeMap (TextDocument& d);
    ~CodeMap() override;

    void rebuild();
    bool isActive() const;
    int getNumLinesToShow() const;
    float getYForLine (int row) const;
    int getLineNumberFromY (float y) const;
    void updateMapLines (juce::Range<int> r);

    /** Beside the map, the full editor's aspect ratio, following the mouse vertically; in the
        coordinates of the full editor's parent. Empty without an enclosing full editor.
    */
    juce::Rectangle<int> getPreviewBounds (const juce::MouseEvent& e);

    /** The right-click menu: 1 "Small Width", 2 "Normal Width", 3 "Enable Hover Preview",
        drawn in the interface's popup look.
    */
    juce::PopupMenu createMenu() const;

    /** Stores the chosen item's setting in the enclosing full editor, which applies it. */
    void performMenuResult (int result);

    juce::CodeTokeniser* getTokeniser() const;
    const juce::CodeEditorComponent::ColourScheme* getColourScheme() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override {}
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
    HoverPreview* getPreview() const noexcept                         { return preview.get(); }

    bool hoverPreviewEnabled = true;

private:
    void closePreview();

    DelayedUpdater delayedUpdater { *this };
    std::unique_ptr<HoverPreview> preview;
    juce::Array<ColouredRectangle> colouredRectangles;
    TextDocument& document;
    bool dirty = true;
    float currentAnimatedLine = -1.0f, targetAnimatedLine = -1.0f;
    int hoveredLine = -1;
    bool isDragging = false;
    juce::Range<int> displayedLines, mapLines;
    juce::uint32 fadeInEnd = 0;
    // Shared, and held by a shown menu's callback too, so a menu outliving the map keeps its look.
    juce::SharedResourcePointer<orvo::PopupLookAndFeel> menuLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CodeMap)
};

} // namespace mcl
