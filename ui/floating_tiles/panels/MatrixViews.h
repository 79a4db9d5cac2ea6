#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/processors/matrix/MatrixIds.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "ui/controls/SliderWithShiftTextBox.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/FlexboxComponent.h"

#include <memory>

namespace orvo
{

class Processor;

/** The common part of the modulation matrix views: a search bar that filters the rows by
    their target and source names, and the slider style of the rows' intensity sliders.
*/
class MatrixBase  : public juce::Component,
                    public ControlledObject
{
public:
    /** Types a filter into the matrix: 300 ms after the last keystroke every row not matching
        it hides.
    */
    class SearchBar  : public juce::Label,
                       public juce::Label::Listener,
                       private juce::Timer
    {
    public:
        static constexpr int filterDelayMs = 300;

        /** Empties the field and shows every row again. */
        class ClearButton  : public juce::Button
        {
        public:
            ClearButton();

            void paintButton (juce::Graphics& g, bool, bool) override;
            void resized() override;
            void clicked() override;

            juce::Path icon;
        };

        SearchBar();
        ~SearchBar() override;

        const juce::String& getPendingFilter() const noexcept   { return pendingFilter; }
        ClearButton& getClearButton() noexcept                   { return clearButton; }

        void labelTextChanged (juce::Label*) override {}
        void editorShown (juce::Label*, juce::TextEditor& editor) override;
        void editorHidden (juce::Label*, juce::TextEditor& editor) override;
        /** The editor's text became the pending filter; the timer starts again. */
        void onEditorTextChanged (juce::TextEditor& editor);
        void resized() override;

        /** Applies the pending filter at once, as the timer does. */
        void applyPendingFilter();

    private:
        void timerCallback() override                           { applyPendingFilter(); }

        // The label listens to its editor itself; this hears the text changes for the filter.
        struct EditorListener  : public juce::TextEditor::Listener
        {
            explicit EditorListener (SearchBar& b)  : bar (b) {}
            void textEditorTextChanged (juce::TextEditor& e) override   { bar.onEditorTextChanged (e); }
            SearchBar& bar;
        };

        EditorListener editorListener { *this };
        ClearButton clearButton;
        juce::String pendingFilter;
        juce::TextEditor* currentEditor = nullptr;
    };

    /** A connection's intensity: the modifier gestures first, then a plain slider drag. */
    class IntensitySlider  : public juce::Slider,
                             public SliderWithShiftTextBox
    {
    public:
        IntensitySlider()  : juce::Slider ("intensity") {}

        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;

        bool dragging = false;
    };

    /** One row of a matrix view. */
    class RowBase  : public simple_css::FlexboxComponent,
                     public ControlledObject
    {
    public:
        explicit RowBase (MainController* mc);

        /** Takes the target's settings; the base does nothing. */
        virtual void rebuildForProcessor (Processor*) {}

        virtual juce::String getTargetId() const = 0;

        /** Shows the row when forced, or when its own texts contain the filter. */
        virtual void applySearchFilter (bool forceVisible, const juce::String& filter) = 0;

        virtual int getNumSliders() const = 0;
        virtual juce::Slider* getSlider (int index) const = 0;
        virtual int getSourceIndex (int index) const = 0;
        virtual int getModulationMode (int index) const = 0;
        virtual int getRowHeight() const = 0;

        void setCSS (simple_css::StyleSheet::Collection& collection) override;
        bool wereStylesApplied() const noexcept                 { return stylesApplied; }

    private:
        bool stylesApplied = false;
    };

    /** The column titles above the rows. */
    class HeaderBase  : public simple_css::FlexboxComponent
    {
    public:
        HeaderBase();

        /** A text column: the id selector "#" and the lower-cased id, and an inline style
            that shows the label in bold 14 px Lato, dimmed.
        */
        juce::Label& addTextElement (const juce::String& columnId, const juce::String& label);

        int getNumColumns() const noexcept                      { return columns.size(); }
        juce::Label* getColumn (int index) const                { return columns[index]; }

    private:
        juce::OwnedArray<juce::Label> columns;
    };

    explicit MatrixBase (MainController* mc);
    ~MatrixBase() override;

    virtual juce::String getMatrixTypeName() const = 0;
    virtual void setSliderStyle (int newStyle)                  { sliderStyle = newStyle; }
    int getSliderStyle() const noexcept                         { return sliderStyle; }

    /** Each row is forced visible with an empty filter, or when its lower-cased target id
        holds the filter; the row then decides with its own texts.
    */
    void applySearchFilter (const juce::String& filter);

    SearchBar& getSearchBar() noexcept                          { return searchBar; }

protected:
    // 7: the rotary style that drags both horizontally and vertically.
    int sliderStyle = juce::Slider::RotaryHorizontalVerticalDrag;
    SearchBar searchBar;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MatrixBase)
};

//==============================================================================
/** The table view of the modulation matrix: one row per connection. */
class MatrixContent  : public MatrixBase
{
public:
    /** A connection: its source and aux source selectors, its intensity and its switches. */
    class Row  : public MatrixBase::RowBase,
                 public juce::Button::Listener
    {
    public:
        Row (MainController* mc, const juce::ValueTree& connection);

        juce::String getTargetId() const override;
        void applySearchFilter (bool forceVisible, const juce::String& filter) override;
        int getNumSliders() const override                      { return 1; }
        juce::Slider* getSlider (int) const override            { return const_cast<juce::Slider*> (&intensitySlider); }
        int getSourceIndex (int) const override;
        int getModulationMode (int) const override;
        int getRowHeight() const override                       { return 48; }

        /** A toggle writes its state into the connection under its component name. */
        void buttonClicked (juce::Button* b) override;

        /** The style sheet's layout once one was applied; until then four equal columns:
            source, aux source, intensity, inversion.
        */
        void resized() override;

        const juce::ValueTree& getConnectionTree() const noexcept   { return connection; }

        juce::ComboBox sourceSelector, auxSelector;
        juce::Slider intensitySlider;
        juce::ToggleButton invertedButton;

    private:
        juce::ValueTree connection;
    };

    /** One column per connection property, then the plotter. */
    class Header  : public MatrixBase::HeaderBase
    {
    public:
        Header();
    };

    /** The sources as draggers the user drags onto a knob; the current source's lights up. */
    class Controller  : public simple_css::FlexboxComponent
    {
    public:
        class ModulationDragger  : public juce::Component,
                                   public simple_css::ComponentWithAutoTextSize,
                                   public juce::SettableTooltipClient
        {
        public:
            explicit ModulationDragger (const juce::String& sourceName, int sourceIndexToDrag = -1,
                                        MainController* mc = nullptr)
                : juce::Component (sourceName),
                  sourceIndex (sourceIndexToDrag),
                  controller (mc)
            {}

            /** In the style of the nearest CSS root, ":checked" while active; nothing without
                a root or a sheet.
            */
            void paint (juce::Graphics& g) override;

            /** The first drag step starts dragging the source to the sliders of the enclosing
                drag container, which shows them marked.
            */
            void mouseDrag (const juce::MouseEvent& e) override;

            /** Clears the sliders' marks and the matrix's current drag; a click that dragged
                nothing selects the source in the matrix (unless its sources are not selectable).
            */
            void mouseUp (const juce::MouseEvent& e) override;

            int getSourceIndex() const noexcept                 { return sourceIndex; }

            juce::String getTextForAutoSize() override          { return getName(); }

            bool active = false;

        private:
            const int sourceIndex;
            juce::WeakReference<MainController> controller;
            bool dragging = false;
        };

        /** One dragger per source; the broadcaster's value is the index of the current source. */
        Controller (LambdaBroadcaster<int>& currentSource, const juce::StringArray& sourceNames,
                    MainController* mc = nullptr);
        ~Controller() override;

        int getNumDraggers() const noexcept                     { return draggers.size(); }
        ModulationDragger* getDragger (int index) const         { return draggers[index]; }

    private:
        LambdaBroadcaster<int>& broadcaster;
        juce::OwnedArray<ModulationDragger> draggers;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Controller)
    };

    /** The styled root that hosts the matrix views. */
    class Parent  : public simple_css::CSSRootComponent
    {
    public:
        ~Parent() override = default;

        /** Whether popups of the views (the autocomplete list) open inside this root. */
        virtual bool hostsPopups() const                        { return false; }
    };

    explicit MatrixContent (MainController* mc)  : MatrixBase (mc) {}
    ~MatrixContent() override;

    juce::String getMatrixTypeName() const override             { return "TableMatrix"; }

    /** Shows the header and one row per connection of the tree (of the target only, unless
        it is empty), following the connections added and removed later. Message thread.
    */
    void setConnectionTree (const juce::ValueTree& connections, const juce::StringArray& sourceNames,
                            const juce::String& targetId = {});

    int getNumRows() const noexcept                             { return rows.size(); }
    Row* getRow (int index) const                               { return rows[index]; }
    Header* getHeader() const noexcept                          { return header.get(); }

    /** The header on top, then the rows, each its row height. */
    void resized() override;

private:
    void connectionChanged (const juce::ValueTree& connection, bool wasAdded);

    std::unique_ptr<Header> header;
    juce::OwnedArray<Row> rows;
    juce::StringArray sources;
    juce::String target;
    valuetree::ChildListener connectionListener;
};

//==============================================================================
/** The grid view of the modulation matrix: one row per target, one slider per source. */
class SliderMatrix  : public MatrixBase
{
public:
    /** A target with one intensity slider per source; slider i shows source i. */
    class Row  : public MatrixBase::RowBase
    {
    public:
        /** The modes a slider shows: the connection's, or the target's kind while unconnected. */
        enum SliderMode { Scale = 0, Unipolar, Bipolar };

        Row (MainController* mc, const juce::String& targetId, int numSources);

        /** The connection of the source, or an invalid tree for none. */
        void setConnection (int sourceIndex, const juce::ValueTree& connection);

        /** Each unconnected slider takes the mode of the target's modulation. */
        void rebuildForProcessor (Processor* target) override;

        juce::String getTargetId() const override               { return targetId; }
        void applySearchFilter (bool forceVisible, const juce::String&) override   { setVisible (forceVisible); }
        int getNumSliders() const override                      { return sliders.size(); }
        juce::Slider* getSlider (int index) const override      { return sliders[index]; }
        int getSourceIndex (int index) const override           { return index; }
        int getModulationMode (int index) const override;
        int getRowHeight() const override                       { return 28; }

        /** The connection slider i shows, or an invalid tree. */
        juce::ValueTree getConnection (int index) const         { return connections[index]; }

    private:
        juce::String targetId;
        juce::OwnedArray<IntensitySlider> sliders;
        juce::Array<int> modes;
        juce::Array<juce::ValueTree> connections;
    };

    explicit SliderMatrix (MainController* mc)  : MatrixBase (mc) {}
    ~SliderMatrix() override;

    juce::String getMatrixTypeName() const override             { return "SliderMatrix"; }

    /** One row per target with one slider per source; each slider follows the connection of
        its source and target in the tree. Message thread.
    */
    void setConnectionTree (const juce::ValueTree& connections, const juce::StringArray& sourceNames,
                            const juce::StringArray& targetIds);

    int getNumRows() const noexcept                             { return rows.size(); }
    Row* getRow (int index) const                               { return rows[index]; }

    /** The rows one below the other, each its row height. */
    void resized() override;

private:
    void refreshConnections();

    juce::OwnedArray<Row> rows;
    juce::ValueTree tree;
    valuetree::ChildListener connectionListener;
};

} // namespace orvo
