#pragma once

#include "engine/foundation/notification/AsyncCallTarget.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/AsyncValueTreePropertyListener.h"
#include "engine/main_controller/scripts/GlobalScriptCompileBroadcaster.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScreenshotListener.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/css/CSSRootComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class ProcessorWithScriptingContent;

/** The on-screen host of one script processor's interface.

    It builds one wrapper per script component of the processor's content, in the content's
    order, puts each control under the control of its parent component, keeps them in step
    with later value changes and rebuilds them all after the script was compiled again. The
    front end's editor and the interface panel of the floating tiles create it. Message
    thread only; it runs no timer of its own.
*/
class ScriptContentComponent  : public juce::Component,
                                public SafeChangeListener,
                                public GlobalScriptCompileListener,
                                public ScriptingApi::Content::RebuildListener,
                                public AsyncValueTreePropertyListener,
                                public Processor::DeleteListener,
                                public juce::DragAndDropContainer,
                                public juce::DragAndDropTarget,
                                public simple_css::CSSRootComponent,
                                public ScriptComponentWrapperFactory,
                                public ScreenshotListener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;
    using Wrapper = ScriptCreatedComponentWrapper;

    class ComponentDragInfo;

    static constexpr juce::uint32 backgroundColour = 0xFF252525;
    static constexpr int rebuildRepaintDelayMs = 100;

    explicit ScriptContentComponent (ProcessorWithScriptingContent* p);
    ~ScriptContentComponent() override;

    //==============================================================================
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    //==============================================================================
    /** A script component's value changed: its wrapper shows the new value. */
    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    void onScriptCompiled (JavascriptProcessorBase* compiledProcessor) override;

    void contentWasRebuilt() override;
    void contentRebuildStateChanged (bool isRebuilding) override;

    void asyncValueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}

    void processorDeleted (Processor* deletedProcessor) override;

    //==============================================================================
    /** The content's drag requests: 0 starts a drag from the source (refused while one runs),
        2 draws its image again, 3 writes the name of the component under the drag into data.
        Any thread but the audio thread: a start from the scripting thread runs the paint
        routine there, once the content's request let go of its listener list.
    */
    bool onDragAction (int action, ScriptComponent* source, juce::var& data) override;

    /** The drag in progress, or none. */
    juce::ReferenceCountedObjectPtr<ComponentDragInfo> getActiveDrag() const;

    /** Takes the drag away from the component and lets it go. Message thread. */
    void releaseActiveDrag();

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

    /** Content.createScreenshot: the area of this interface, rendered at the scale of its
        transforms, is written as a PNG file on the message thread (posted from any thread).
    */
    void writeScreenshot (const juce::File& target, juce::Rectangle<float> area) override;

    /** Renders the area now at the scale of this component's transforms and of all its
        parents' and writes it as a PNG file, replacing the file. Message thread.
    */
    static void renderScreenshot (juce::Component& c, const juce::File& target, juce::Rectangle<float> area);

    /** Before a screenshot: repaints at once on the message thread; from another thread the
        repaint is posted to it.
    */
    void beginScreenshot() override;

    /** The Content's visual guides changed: a repaint is posted to the message thread. */
    void guidesChanged() override;

    /** The style sheets below this interface take fonts and images from the processor's
        main controller; none once the processor is gone. Owned by the caller.
    */
    simple_css::StyleSheet::Collection::DataProvider* createDataProvider() override;

    /** Tells the floating tiles which components are script interfaces and which names script
        controls give the host, for the tiles' close buttons and the MIDI learn table.
        Called once when the script processor types are registered.
    */
    static void registerTileQueries();

    void childListChanged (bool) override {}

    //==============================================================================
    /** Deletes the wrappers and makes one for every component of the content. */
    void buildFromContent (ScriptingApi::Content* content);

    /** Deletes every wrapper, and with it its control. */
    void removeAllWrappers();

    /** Updates the control of the script component, or every control for none. */
    void syncScriptComponent (ScriptComponent* c);
    void syncComponent (int componentIndex);

    /** Shows or hides and enables the control as its script component says. */
    void applyVisibility (Wrapper& w);

    /** Gives the control the position of its script component. */
    void applyPosition (Wrapper& w);

    /** Moves the control under the control of its "parentComponent". */
    void applyParent (Wrapper& w);

    /** The control shows the script component's value again, without a notification. */
    void refreshValue (int componentIndex);
    void refreshValues();

    //==============================================================================
    /** The last visible script component whose control contains the point, or none. */
    ScriptComponent* getScriptComponentFor (juce::Point<int> pos) const;

    /** The script component of a control, or none. */
    ScriptComponent* getScriptComponentFor (juce::Component* realComponent) const;

    /** The control of a script component (found by name), or none. */
    juce::Component* getComponentFor (ScriptComponent* sc) const;

    /** When the component has a parent, that parent hears the mouse events of every control. */
    void forwardChildMouseEvents();

    /** Shows the wrapper's panel as the modal popup over the dimmed interface, or closes it. */
    void showModalPanel (Wrapper& w, bool show);

    /** The panel shown as the modal popup, or none. */
    ScriptComponent* getModalPanel() const noexcept              { return popupOverlay.shownPanel.get(); }

    /** The unlocked script components whose controls contain the point, the last one first. */
    juce::Array<ScriptComponent*> getScriptComponentsFor (juce::Point<int> pos) const;

    /** The shown, unlocked script components whose controls overlap the area without lying
        wholly inside it and whose parents' stored bounds overlap it too, each once, last first.
    */
    juce::Array<ScriptComponent*> getScriptComponentsFor (juce::Rectangle<int> area) const;

    //==============================================================================
    int getNumWrappers() const noexcept                          { return wrappers.size(); }
    Wrapper* getWrapper (int index) const noexcept               { return wrappers[index]; }

    ScriptingApi::Content* getScriptingContent() const noexcept  { return shownContent.get(); }
    /** The owner of the content, or none once the processor was deleted. */
    ProcessorWithScriptingContent* getScriptProcessor() const noexcept { return processorWeak != nullptr ? ownerProcessor : nullptr; }

    /** The processor as a module, or none when it is gone. */
    Processor* getProcessor() const noexcept                     { return processorWeak.get(); }

    /** The processor attribute that a control of that component index drives. */
    int getAttributeIndexForComponent (int componentIndex) const noexcept;

    Wrapper::ValuePopup::Properties* getValuePopupProperties() const noexcept { return popupStyle.get(); }

    bool isRebuildPending() const noexcept                       { return rebuildPending; }

    //==============================================================================
    ScriptCreatedComponentWrapper* createSliderWrapper (ScriptingApi::Content::ScriptSlider& s, int index) override;
    ScriptCreatedComponentWrapper* createButtonWrapper (ScriptingApi::Content::ScriptButton& b, int index) override;
    ScriptCreatedComponentWrapper* createComboBoxWrapper (ScriptingApi::Content::ScriptComboBox& c, int index) override;
    ScriptCreatedComponentWrapper* createLabelWrapper (ScriptingApi::Content::ScriptLabel& l, int index) override;
    ScriptCreatedComponentWrapper* createPanelWrapper (ScriptingApi::Content::ScriptPanel& p, int index) override;
    ScriptCreatedComponentWrapper* createViewportWrapper (ScriptingApi::Content::ScriptedViewport& v, int index) override;
    ScriptCreatedComponentWrapper* createImageWrapper (ScriptingApi::Content::ScriptImage& i, int index) override;
    ScriptCreatedComponentWrapper* createTableWrapper (ScriptingApi::Content::ScriptTable& t, int index) override;
    ScriptCreatedComponentWrapper* createSliderPackWrapper (ScriptingApi::Content::ScriptSliderPack& s, int index) override;
    ScriptCreatedComponentWrapper* createAudioWaveformWrapper (ScriptingApi::Content::ScriptAudioWaveform& w, int index) override;
    ScriptCreatedComponentWrapper* createFloatingTileWrapper (ScriptingApi::Content::ScriptFloatingTile& t, int index) override;
    ScriptCreatedComponentWrapper* createWebViewWrapper (ScriptingApi::Content::ScriptWebView& w, int index) override;
    ScriptCreatedComponentWrapper* createDynamicComponentWrapper (ScriptingApi::Content::ScriptDynamicContainer& c, int index) override;
    ScriptCreatedComponentWrapper* createMultipageDialogWrapper (ScriptingApi::Content::ScriptMultipageDialog& d, int index) override;

private:
    /** The wrappers of the content's components, in list order; run with the list held. */
    void createWrappers (ScriptingApi::Content& content);

    /** Delivers buildFromContent on the message thread. */
    struct ContentRebuildNotifier  : public juce::AsyncUpdater
    {
        explicit ContentRebuildNotifier (ScriptContentComponent& p) : parent (p) {}
        void handleAsyncUpdate() override;
        ScriptContentComponent& parent;
    };

    /** The other-change notifications of the processor refresh every control. */
    struct Updater  : public SafeChangeListener
    {
        explicit Updater (ScriptContentComponent& p) : parent (p) {}
        void changeListenerCallback (SafeChangeBroadcaster*) override   { parent.syncScriptComponent (nullptr); }
        ScriptContentComponent& parent;
    };

    /** Dims the interface behind a modal popup panel; a click on it closes the popup. */
    struct ModalOverlay  : public juce::Component
    {
        explicit ModalOverlay (ScriptContentComponent& p) : parent (p) {}
        void paint (juce::Graphics& g) override                 { g.fillAll (juce::Colour (overlayColour)); }
        void mouseDown (const juce::MouseEvent&) override;

        static constexpr juce::uint32 overlayColour = 0x99000000;

        ScriptContentComponent& parent;
        juce::WeakReference<ScriptComponent> shownPanel;
        juce::Component::SafePointer<juce::Component> shownComponent;
    };

    void refreshContentAndRebuild();
    void closeModalPanel();

    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** Marks the sliders below for a modulation drag's start (1) or end (0); posted to the
        message thread from elsewhere.
    */
    void setModulationDragState (const juce::var& dragData, int state);

    /** Runs the drag's paint routine; off the message thread after the content's drag request. */
    void paintAfterRequest (const juce::ReferenceCountedObjectPtr<ComponentDragInfo>& drag);

    /** Keeps the content's text-input request and shows it over its parent's control. */
    void showTextInput (ScriptingApi::Content::TextInputDataBase::Ptr request);
    void verifyMacroConnections();

    ScriptingApi::Content::TextInputDataBase::Ptr pendingTextInput;
    Updater changeWatcher { *this };
    ModalOverlay popupOverlay { *this };
    ContentRebuildNotifier rebuildTrigger { *this };
    bool rebuildPending = false;

    /** Repaints once, a while after a rebuild was announced or ended; owned, so that a pending
        repaint goes with the component instead of outliving it.
    */
    struct DelayedRepaint  : private juce::Timer
    {
        explicit DelayedRepaint (juce::Component& c) : owner (c) {}
        void trigger (int delayMs)                  { startTimer (delayMs); }
        void timerCallback() override               { stopTimer(); owner.repaint(); }
        juce::Component& owner;
    };

    DelayedRepaint rebuildRepaint { *this };
    juce::WeakReference<ScriptingApi::Content> shownContent;
    ProcessorWithScriptingContent* ownerProcessor = nullptr;
    juce::WeakReference<Processor> processorWeak;
    juce::OwnedArray<ScriptCreatedComponentWrapper> wrappers;
    Wrapper::ValuePopup::Properties::Ptr popupStyle;

    // A drag may start on the scripting thread while the message thread runs the last one.
    mutable juce::SpinLock dragLock;
    juce::ReferenceCountedObjectPtr<ComponentDragInfo> activeDrag;

    // The script thread's calls reach this component through it: no weak reference of a
    // component is made off the message thread.
    AsyncCallTarget<ScriptContentComponent> asyncTarget { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptContentComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptContentComponent)
};

} // namespace orvo
