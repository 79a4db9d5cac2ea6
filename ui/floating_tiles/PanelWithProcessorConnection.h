#pragma once

#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "ui/controls/SubmenuComboBox.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/floating_tiles/FloatingTileContent.h"

namespace orvo
{

class ModulatorSynthChain;

/** Names of the connection properties in the layout JSON. */
namespace ProcessorConnectionIds
{
    static const juce::Identifier ProcessorId ("ProcessorId");
    static const juce::Identifier Index ("Index");
    static const juce::Identifier FollowWorkspace ("FollowWorkspace");
}

/** The base of every panel that shows one processor of the module tree, optionally one
    sub-item of it chosen by an index.

    It keeps the connection, restores it from the layout JSON by the processor's id, switches
    it through an undoable action, rebuilds its content whenever the connection changes, keeps
    its title as the type name, a colon and the processor id, and disconnects when the
    processor is deleted. A subclass says which processor type it accepts, how to list the
    candidates and indexes, and how to build the content for an index.
*/
class PanelWithProcessorConnection  : public FloatingTileContent,
                                      public juce::Component,
                                      public juce::ComboBox::Listener,
                                      public Processor::DeleteListener,
                                      public MainController::ProcessorChangeHandler::Listener
{
public:
    enum ConnectionPropertyIndex
    {
        ProcessorId = FloatingTileContent::numBasePanelProperties,
        Index,
        FollowWorkspace,
        numConnectionProperties
    };

    //==============================================================================
    /** The "workspace" icon of the connection bar. */
    class Factory  : public PathFactory
    {
    public:
        juce::Path createPath (const juce::String& name) override;
    };

    /** The index selector: "Disconnect" (id 1) and one entry per index (ids from 2). A list of
        more than seven items is shown as nested menus: the script callbacks (items starting
        with "on") in "Callbacks", the others sorted ignoring case with "/" as nesting.
    */
    class IndexComboBox  : public SubmenuComboBox
    {
    public:
        IndexComboBox()  : SubmenuComboBox ("indexSelector") {}

        /** Replaces the items with "Disconnect" and the entries, and builds the menu. */
        void setIndexItems (const juce::StringArray& entries);

        /** Nests a list of more than seven item texts; each entry keeps the id of its
            position in the list (position + 1), whatever place sorting gives it.
        */
        void createPopupMenu (juce::PopupMenu& menu, const juce::StringArray& itemTexts,
                              const juce::Array<int>& ticks) override;

        bool useCustomPopup() const override    { return usesSubmenus; }

        /** The most items shown as one plain list. */
        static constexpr int maxPlainItems = 7;

    private:
        bool usesSubmenus = false;
    };

    /** One change of the connection, undone to the previous processor and index. */
    class ProcessorConnection  : public juce::UndoableAction
    {
    public:
        ProcessorConnection (PanelWithProcessorConnection* panel, Processor* newProcessor, int newIndex,
                             const juce::var& additionalInfo);

        bool perform() override;
        bool undo() override;

    private:
        juce::Component::SafePointer<PanelWithProcessorConnection> panel;
        juce::WeakReference<Processor> oldProcessor;
        juce::WeakReference<Processor> newProcessor;
        int oldIndex = -1;
        int newIndex = -1;
        juce::var additionalInfo;
    };

    //==============================================================================
    // The panel's title, not the component's accessibility title.
    using FloatingTileContent::getTitle;
    using FloatingTileContent::setTitle;

    explicit PanelWithProcessorConnection (FloatingTile* parentTile);
    ~PanelWithProcessorConnection() override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;

    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numConnectionProperties; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    //==============================================================================
    /** Called first on every selector change. */
    virtual void comboBoxChangedHook (juce::ComboBox*) {}

    /** The type id of the processors this panel accepts. */
    virtual juce::Identifier getProcessorTypeId() const         { return "unsupported"; }

    /** A value kept in the undo action of each connection change. */
    virtual juce::var getAdditionalUndoInformation() const      { return juce::var::undefined(); }

    /** Applied when that action is undone. */
    virtual void performAdditionalUndoInformation (const juce::var&) {}

    /** Builds the view for the current processor and index; may return null. */
    virtual juce::Component* createContentComponent (int index) = 0;

    /** Called after every content rebuild. */
    virtual void contentChanged() {}

    /** Appends the ids of the candidate processors. */
    virtual void fillModuleList (juce::StringArray& moduleList) = 0;

    /** Appends the index names, entry k standing for index k. */
    virtual void fillIndexList (juce::StringArray&) {}

    /** With an index, nothing is shown while no index is selected. */
    virtual bool hasSubIndex() const                            { return false; }

    /** True when the workspace toggle is on and the id is this panel's processor type. */
    virtual bool matchesWorkspace (const juce::Identifier& typeId) const;

    //==============================================================================
    /** Connects to the processor and index through the undo manager (or at once). */
    void setContentWithUndo (Processor* newProcessor, int newIndex);

    /** Rebuilds the content for the current processor and index. */
    void refreshContent();

    void refreshConnectionList();
    void refreshIndexList();

    /** The custom title: the title, else the type name with ": " and the processor's id. */
    void refreshTitle();

    /** Connects the other panels of that processor type below the container to this panel's
        processor, each at its own index (at least 0).
    */
    void forwardConnectionToPanels (const juce::Identifier& typeId);

    Processor* getCurrentProcessor() const                      { return currentProcessor.get(); }
    Processor* getConnectedProcessor() const                    { return connectedProcessor.get(); }
    int getCurrentIndex() const noexcept                        { return currentIndex; }
    juce::Component* getContent() const noexcept               { return content.get(); }

    ModulatorSynthChain* getMainSynthChain() const;

    /** Appends the id of every processor of the main synth chain that is a T, in tree order,
        under the iterator lock; the list is not cleared first.
    */
    template <typename T>
    void listModulesOfType (juce::StringArray& moduleList) const
    {
        auto* mc = getMainController();

        if (mc == nullptr || getMainSynthChainAsProcessor() == nullptr)
            return;

        ProcessorIterator<T> iter (getMainSynthChainAsProcessor());

        while (auto* p = iter.getNextProcessor())
            if (auto* asProcessor = dynamic_cast<Processor*> (p))
                moduleList.add (asProcessor->getId());
    }

    juce::ComboBox& getConnectionSelector() noexcept            { return connectionSelector; }
    IndexComboBox& getIndexSelector() noexcept                  { return indexSelector; }
    OrvoShapeButton& getWorkspaceButton() noexcept              { return workspaceButton; }
    const OrvoShapeButton& getWorkspaceButton() const noexcept  { return workspaceButton; }

    //==============================================================================
    void comboBoxChanged (juce::ComboBox* c) override;
    void processorDeleted (Processor* deletedProcessor) override;
    void childListChanged (bool) override {}
    void onProcessorChange (Processor*, int) override            { refreshConnectionList(); }
    void resized() override;

private:
    Processor* getMainSynthChainAsProcessor() const;
    void stopListening();

    Factory factory;
    OrvoShapeButton workspaceButton;
    GlobalOrvoLookAndFeel selectorLookAndFeel;
    juce::ComboBox connectionSelector;
    IndexComboBox indexSelector;
    juce::StringArray indexEntries;     // the index list the selector shows, in index order
    int currentIndex = -1;
    juce::WeakReference<Processor> currentProcessor;
    juce::WeakReference<Processor> connectedProcessor;
    std::unique_ptr<juce::Component> content;
    bool changeUnderWay = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelWithProcessorConnection)
};

} // namespace orvo
