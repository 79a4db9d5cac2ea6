#pragma once

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/ui/CopyPasteTarget.h"

namespace orvo
{

/** The editor of a Table: each graph point is a small child component that the mouse adds,
    moves, removes and bends; the curve is drawn through LookAndFeelMethods, a ruler shows
    the engine's read position, edit listeners hear about drags, edits are undoable through
    the table's undo manager and the table's text form is copied and pasted as "Table Data".
*/
class TableEditor  : public juce::Component,
                     public juce::SettableTooltipClient,
                     public CopyPasteTarget,
                     public Table::Listener,
                     public ComplexDataUIBase::EditorBase
{
public:
    //==============================================================================
    /** The drawing that scripted and style-sheet look-and-feels replace. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual bool isTablePathClosed()    { return true; }
        virtual void drawTableBackground (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, double rulerPosition);
        virtual void drawTablePath (juce::Graphics& g, TableEditor& te, juce::Path& p, juce::Rectangle<float> area, float lineThickness);
        virtual void drawTablePoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> pointArea, bool isEdge, bool isHover, bool isDragged);
        virtual void drawTableMidPoint (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, bool isHover, bool isClicked);
        virtual void drawTableRuler (juce::Graphics& g, TableEditor& te, juce::Rectangle<float> area, float lineThickness, double rulerPosition);
        virtual void drawTableValueLabel (juce::Graphics& g, TableEditor& te, juce::Font f, const juce::String& text, juce::Rectangle<int> textBox);
    };

    /** The defaults, embedded in every editor. */
    class OrvoTableLookAndFeel  : public juce::LookAndFeel_V3,
                                  public LookAndFeelMethods
    {
    };

    /** Told about point drags and curve changes; positions are the point's top-left corner in
        editor coordinates, x and y normalised.
    */
    class EditListener
    {
    public:
        virtual ~EditListener();

        virtual void pointDragStarted (juce::Point<int>, float, float) {}
        virtual void pointDragEnded() {}
        virtual void pointDragged (juce::Point<int>, float, float) {}
        virtual void curveChanged (juce::Point<int>, float) {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (EditListener)
    };

    /** One graph point, a square centred on its position. */
    class DragPoint  : public juce::Component
    {
    public:
        DragPoint (bool isStart, bool isEnd, int size);

        /** From pixels: inner points move in x and y, edge points keep their x. */
        void setPosition (juce::Point<int> pixel, juce::Rectangle<float> tableArea);

        juce::Point<int> getPixelPosition() const;
        void changeCurve (float delta)          { curve = juce::jlimit (0.0f, 1.0f, curve + 0.1f * delta); }
        void setCurve (float newCurve)          { curve = juce::jlimit (0.0f, 1.0f, newCurve); }

        bool isStartOrEnd() const noexcept      { return isStart || isEnd; }

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void paint (juce::Graphics& g) override;

        juce::Rectangle<float> area;
        bool over = false;
        bool isStart, isEnd;
        float normX = -1.0f, normY = -1.0f;
        float curve = 0.5f;

        JUCE_DECLARE_WEAK_REFERENCEABLE (DragPoint)
    };

    /** A touch-editing panel: a bar slider bound to the dragged point's curve and a "Delete"
        button that removes the dragged point. The editor keeps one in its slot when given one;
        nothing makes one by itself.
    */
    class TouchOverlay;

    /** The read-position line, on top of everything. */
    class Ruler  : public juce::Component
    {
    public:
        Ruler();

        void setValue (float newValue);
        float getValue() const noexcept         { return value; }
        void paint (juce::Graphics& g) override;

    private:
        float value = 0.0f;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Ruler)
    };

    enum ColourIds
    {
        bgColour = 1024,
        lineColour,
        fillColour,
        rulerColour,
        overlayTextId,
        overlayBgColour
    };

    //==============================================================================
    TableEditor (juce::UndoManager* undoManager = nullptr, Table* tableToEdit = nullptr);
    ~TableEditor() override;

    void setEditedTable (Table* newTable);
    Table* getEditedTable() const noexcept;
    void setComplexDataUIBase (ComplexDataUIBase* newData) override;

    /** Reads the options from a JSON object; missing keys keep their values. */
    void setProperties (const juce::var& properties);
    void setSnapValues (const juce::var& values);
    void setUseFlatDesign (bool shouldUseFlatDesign)    { useFlatDesign = shouldUseFlatDesign; repaint(); }
    bool isUsingFlatDesign() const noexcept             { return useFlatDesign; }
    void setLineThickness (float t)                     { lineThickness = t; repaint(); }
    void setFont (juce::Font f)                         { font = f; }
    void setMargin (float m)                            { margin = m; }
    void setShowValueLabel (bool shouldShow)            { showValueLabel = shouldShow; }
    bool isValueLabelShown() const noexcept             { return showValueLabel; }
    void setCurveModifiers (int newFlags)               { curveModifiers = newFlags; }
    void clearCurveModifiers (bool)                     { curveModifiers = 0; }

    void setDisplayedIndex (float newIndex);
    float getRulerPosition() const noexcept             { return juce::jlimit (0.0f, 1.0f, rulerPosition); }
    juce::Rectangle<int> getHoverArea() const noexcept  { return hoverArea; }

    /** Puts the first (or last) point at the normalised height. */
    void setEdgePosition (float y, bool isStart);

    /** Rebuilds the points and the curve from the source when it is a table. */
    void refreshFromTable (ComplexDataUIBase* source);

    /** Puts a component (a TouchOverlay) into the editor's slot; the one held before is deleted. */
    void setTouchOverlay (std::unique_ptr<juce::Component> newOverlay);
    juce::Component* getTouchOverlay() const noexcept   { return touchOverlay.get(); }

    /** The point being dragged, if any. */
    DragPoint* getDraggedPoint() const noexcept         { return draggedPoint.get(); }

    void addEditListener (EditListener* l);
    void removeEditListener (EditListener* l);

    /** "x | y", each through the table's converters (2 decimals without one). */
    juce::String getPointValueText (float x, float y) const;

    juce::Rectangle<float> getTableArea() const;
    int getNumDragPoints() const noexcept               { return dragPoints.size(); }
    DragPoint* getDragPoint (int index) const noexcept  { return dragPoints[index]; }
    int snapX (int x) const;

    //==============================================================================
    juce::String getObjectTypeName() override           { return "Table Data"; }
    void copyAction() override;
    void pasteAction() override;

    void indexChanged (double newPosition) override;
    void graphHasChanged (int pointIndex) override;

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The methods a drawing uses: the special look-and-feel's, the component's, the defaults. */
    LookAndFeelMethods& getMethods();

    std::function<juce::String (float, float)> valueTextFunction;

private:
    class TableAction;
    friend class TableAction;

    void createDragPoints();
    void addDragPoint (int x, int y, float curve, bool isStart = false, bool isEnd = false, bool useUndo = false);
    void removeDragPoint (DragPoint* dp, bool useUndo = false);
    void movePoint (int index, int x, int y, bool useUndo);
    void changeCurve (int x, int y, float delta, bool useUndo);
    void updateTable (bool refreshLookUpTable);
    void refreshGraph();
    DragPoint* getPointUnder (int x, int y) const;
    std::pair<DragPoint*, DragPoint*> getSegmentAt (int x) const;
    int getMidPointIndexAt (juce::Point<int> p) const;
    juce::UndoManager* getUndoManager() const;
    void sendToListeners (const std::function<void (EditListener&)>& f);

    // Options (see setProperties()).
    bool useMouseWheelForCurve = false;
    float snapWidth = 10.0f;
    bool syncStartEnd = false;
    bool allowSwap = false;
    float fixLeftEdge = -1.0f, fixRightEdge = -1.0f;
    int midPointSize = 0;
    int dragPointSize = 14;
    int endPointSize = 20;
    float margin = 0.0f;
    bool closePath = true;

    bool showValueLabel = true;
    OrvoTableLookAndFeel tableLaf;
    juce::Rectangle<int> hoverArea;
    int curveModifiers = 0;
    float rulerPosition = 0.0f;
    juce::CriticalSection listenerLock;
    juce::Array<juce::WeakReference<EditListener>> editListeners;
    juce::WeakReference<ComplexDataUIBase> table;
    SampleLookupTable::Ptr dummyTable;
    float lastY = 0.0f;
    juce::Font font;
    juce::Path path;
    juce::Array<std::pair<int, juce::Rectangle<float>>> midPoints;
    int hoveredMidPoint = -1, clickedMidPoint = -1;
    juce::OwnedArray<DragPoint> dragPoints;
    juce::WeakReference<DragPoint> draggedPoint;
    std::unique_ptr<Ruler> ruler;
    std::unique_ptr<juce::Component> touchOverlay;
    bool useFlatDesign = false;
    float lineThickness = 2.0f;
    juce::Array<float> snapValues;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TableEditor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableEditor)
};

//==============================================================================
class TableEditor::TouchOverlay  : public juce::Component,
                                   private juce::Slider::Listener,
                                   private juce::Button::Listener
{
public:
    explicit TouchOverlay (TableEditor& editorToControl);
    ~TouchOverlay() override;

    /** Shows the curve of the point being dragged now (0.5 without one). */
    void refresh();

    juce::Slider& getCurveSlider() noexcept                 { return curveSlider; }
    juce::TextButton& getDeleteButton() noexcept            { return deleteButton; }

    void resized() override;

private:
    void sliderValueChanged (juce::Slider* s) override;
    void buttonClicked (juce::Button* b) override;

    juce::WeakReference<TableEditor> editor;
    juce::Slider curveSlider { juce::Slider::LinearBarVertical, juce::Slider::NoTextBox };
    juce::TextButton deleteButton { "Delete" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchOverlay)
};

} // namespace orvo
