#pragma once

#include "language/interpreter/debug/ApiProviderBase.h"
#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/ui/PathFactory.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/data_editors/TableHeaderLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The watch table of script variables: the debug entries of one script processor as a tree of
    lines that the user expands, pins, logs, roots and filters by search text and data type,
    with the shown values refreshed on a timer. The view configuration (pins, logs, expansions,
    root and data types) is stored by line name, so it survives recompilations, and loads from
    and saves to JSON.
*/
class ScriptWatchTable  : public juce::Component,
                          public juce::TableListBoxModel,
                          public juce::Timer,
                          public juce::SettableTooltipClient,
                          public juce::TextEditor::Listener,
                          public juce::Button::Listener,
                          public ApiProviderBase::ApiComponentBase
{
public:
    //==============================================================================
    /** One line of the tree, mirroring one debug entry. */
    struct Info  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<Info>;
        using List = juce::ReferenceCountedArray<Info>;

        /** Builds the line and, below level 10, the lines of the watchable children. */
        Info (DebugInformationBase::Ptr entry, Info* parentInfo, int level);
        ~Info() override                            { masterReference.clear(); }

        /** The entry's value text, fetched on first use. */
        juce::String getValueText();

        /** Calls the predicate on this line (unless skipSelf) and then, when expanded or asked
            to include collapsed lines, on the children; stops at the first true answer.
        */
        bool forEach (const std::function<bool (Info&)>& predicate, bool includeCollapsed, bool skipSelf = false);

        /** The predicate on this line and then on each ancestor. */
        bool anyInParentChain (const std::function<bool (Info&)>& predicate);

        int type = 0;
        juce::String typeText;
        juce::String name;
        DebugInformationBase::Ptr source;
        int level = 0;
        bool expanded = false;
        List children;
        juce::WeakReference<Info> parent;
        bool valueCached = false;
        juce::String value;

        static constexpr int maxLevel = 10;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Info)
    };

    /** A data type the owner offers for filtering. */
    struct DataTypeEntry
    {
        int typeNumber = 0;
        juce::String name;
        bool enabled = true;
    };

    /** What the user chose; the lists are addressed by ListIndex. */
    struct ViewConfiguration
    {
        juce::StringArray logEntries, pinnedEntries, expandedEntries;
        juce::String root;
        juce::Array<DataTypeEntry> dataTypes;
        bool expandEverything = false;
        bool showOnlyPinned = false;
    };

    enum ListIndex { LogEntries = 0, PinnedEntries, ExpandedEntries };
    enum FlagIndex { ExpandEverything = 0, ShowOnlyPinned };

    enum ColumnId { ExpandColumn = 1, TypeColumn, DataTypeColumn, NameColumn, ValueColumn };

    //==============================================================================
    ScriptWatchTable();
    ~ScriptWatchTable() override;

    /** Connects to a holder (or none): names the component, takes the holder's font size,
        rebuilds and starts the value timer; without a holder the table empties and stops.
    */
    void setHolder (ApiProviderBase::Holder* newHolder);

    void rebuildTree();

    /** Rebuilds the tree on the message thread soon; any thread. */
    void scheduleRebuild();

    void rebuildLines();
    void refreshValues();

    void setLogFunction (std::function<void (const juce::String&)> f)      { logFunction = std::move (f); }

    using PopupFunction = std::function<void (juce::Component* popup, juce::Component* table, juce::Point<int> position)>;
    void setPopupFunction (PopupFunction f)                                 { popupFunction = std::move (f); }

    /** One enabled data type per name, with the number at the same index (0 past the end). */
    void setDataTypes (const juce::StringArray& names, const juce::Array<int>& typeNumbers);

    juce::var exportViewSettings() const;

    /** The settings as the exported file holds them: JSON on several lines with "\n" line
        ends and at most 15 decimal places.
    */
    juce::String getViewSettingsText() const;

    /** Loads a configuration (an undefined value resets it) and rebuilds. */
    void restoreViewSettings (const juce::var& settings);

    /** Loads a configuration file's text, as a user picks it: through the guarded JSON reader,
        so that a damaged or deeply nested file resets the configuration instead of exhausting
        the stack.
    */
    void restoreViewSettingsText (const juce::String& fileText);

    void setFontSize (float fontSize);
    void setAutoHeight (bool shouldAdaptHeight);
    void restartRefreshTimer();

    DebugInformationBase::Ptr getDebugInformation (int row) const;
    Info::List getSelectedInfos() const;
    juce::String getCellText (int columnId, Info& info, bool forTooltip);

    //==============================================================================
    bool isInList (const Info& info, int listIndex) const;
    void toggleInList (const Info& info, int listIndex);
    void clearList (int listIndex);
    bool hasEntries (int listIndex) const;
    bool isRoot (const Info& info) const;
    void toggleRoot (const Info& info);
    bool isUnderRoot (Info& info) const;
    bool getFlag (int flagIndex) const;
    void setFlag (int flagIndex, bool value);
    void toggleFlag (int flagIndex);

    //==============================================================================
    const ViewConfiguration& getViewConfiguration() const noexcept         { return config; }
    const Info::List& getRoots() const noexcept                            { return roots; }
    const Info::List& getLines() const noexcept                            { return lines; }
    const juce::BigInteger& getChangedRows() const noexcept                { return changedRows; }
    int getValueInterval() const noexcept                                   { return valueInterval; }
    int getListRefreshDivider() const noexcept                              { return listDivider; }
    juce::TableListBox& getTable() noexcept                                 { return table; }
    juce::TextEditor& getSearchField() noexcept                             { return searchField; }
    juce::Button* getButton (const juce::String& name);

    /** The menus behind a right click on a line and behind the "menu" button, and what their
        items do; the mouse and button handlers show them synchronously.
    */
    juce::PopupMenu createLineMenu (bool hasPopupComponent) const;
    void performLineMenuAction (int result, std::unique_ptr<juce::Component> popup, juce::Point<int> popupPosition);
    juce::PopupMenu createSettingsMenu() const;
    void performSettingsMenuAction (int result);

    //==============================================================================
    /** The hover box of a cell whose text does not fit; it shows 800 ms after it was made. */
    struct TooltipInfo  : public juce::Timer
    {
        TooltipInfo (juce::Component& ownerComponent, const juce::String& tooltipText, int column, int rowNumber,
                     juce::Rectangle<int> area);

        void timerCallback() override;

        /** Where the box is drawn in the owner, for a component of that size. */
        juce::Rectangle<int> getBoxArea (const juce::Font& font, juce::Rectangle<int> ownerBounds) const;

        juce::Component& owner;
        juce::String text;
        int columnId = 0, row = -1;
        juce::Rectangle<int> cellArea;
        bool ready = false;

        static constexpr int delayMs = 800;
    };

    const TooltipInfo* getTooltip() const noexcept                          { return tooltip.get(); }

    /** The icons of the table. */
    struct Factory  : public PathFactory
    {
        juce::Path createPath (const juce::String& name) override;
    };

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::String getCellTooltip (int rowNumber, int columnId) override     { juce::ignoreUnused (rowNumber, columnId); return {}; }
    void selectedRowsChanged (int lastRowSelected) override                 { juce::ignoreUnused (lastRowSelected); }

    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor&) override                 { rebuildLines(); }

    void timerCallback() override;

    void providerWasRebuilt() override                                      { rebuildTree(); }
    void providerCleared() override;

    static constexpr int initialTimerMs = 400;
    static constexpr int topBarHeight = 23;
    static constexpr int headerHeight = 22;
    static constexpr int minRowHeight = 24;
    static constexpr int maxRowHeight = 60;
    static constexpr juce::uint32 backgroundColour = 0xff262626;
    static constexpr juce::uint32 highlightColour = 0xff90ffb1;

private:
    struct Rebuilder  : public LockfreeAsyncUpdater
    {
        explicit Rebuilder (ScriptWatchTable& t) : owner (t) {}
        ~Rebuilder() override                      { detachFromTicks(); }
        void handleAsyncUpdate() override          { owner.rebuildTree(); }
        ScriptWatchTable& owner;
    };

    void addLine (Info* info);

    /** Tells the objects of the shown lines that a view watches them (and those no longer
        shown that it stopped), so that functions keep their last call's values meanwhile.
    */
    void updateWatchedObjects();
    void updateTableContent();
    juce::Font getCellFont() const;
    void showFileDialog (bool save);

    ViewConfiguration config;
    Info::List roots, lines;
    juce::BigInteger changedRows;
    bool changedAtLastTick = false;
    int valueInterval = 500;
    int listDivider = 0;
    int tickCounter = 0;
    bool autoHeight = false;

    std::function<void (const juce::String&)> logFunction;
    PopupFunction popupFunction;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Array<juce::WeakReference<DebugableObjectBase>> watchedObjects;

    Factory factory;
    juce::TextEditor searchField;
    OrvoShapeButton refreshButton, menuButton, expandButton, pinnedButton;
    TableHeaderLookAndFeel headerLaf;
    juce::TableListBox table;
    std::unique_ptr<TooltipInfo> tooltip;
    Rebuilder rebuilder;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptWatchTable)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptWatchTable)
};

} // namespace orvo
