#pragma once

#include "engine/foundation/dispatch/library/Processor.h"
#include "engine/foundation/dispatch/library/ProcessorHandler.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/threading/Dispatchable.h"
#include "engine/processors/base/RestorableObject.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <functional>

namespace lattix
{
class OpaqueNode;
}

namespace orvo
{

class MainController;
class ProcessorDocumentation;
class ProcessorEditor;
class ProcessorEditorBody;

/** Names of the "Processor" value tree that every module saves itself as. */
namespace ProcessorIds
{
    static const juce::Identifier Processor ("Processor");
    static const juce::Identifier Type ("Type");
    static const juce::Identifier ID ("ID");
    static const juce::Identifier Bypassed ("Bypassed");
    static const juce::Identifier EditorStates ("EditorStates");
    static const juce::Identifier EditorState ("EditorState");
    static const juce::Identifier ChildProcessors ("ChildProcessors");

    // The editor-state flags every module has, in index order.
    static const juce::Identifier Folded ("Folded");
    static const juce::Identifier BodyShown ("BodyShown");
    static const juce::Identifier Visible ("Visible");
    static const juce::Identifier Solo ("Solo");
}

//==============================================================================
/** The base of every module in the instrument's tree: sound generators, chains, modulators,
    MIDI processors and effects.

    It gives a module its id and type, numbered attributes with identifiers, a bypass flag,
    a parent link and child processors, editor-state flags, a level record for meters and
    its saved form, a "Processor" value tree. Attribute, bypass, id and "other" changes are
    published through the module's own dispatch source; views listen to the view broadcaster
    and to the delete listeners.
*/
class Processor  : public ControlledObject,
                   public Dispatchable,
                   public dispatch::SourceOwner,
                   public RestorableObject
{
public:
    /** The indexes of the built-in editor-state flags; subclasses may append more. */
    enum EditorState
    {
        Folded = 0,
        BodyShown,
        Visible,
        Solo,
        numEditorStates
    };

    /** Kinds of "other" changes that the engine itself sends; other areas use their own. */
    enum OtherChangeKind
    {
        macroChange = 1,
        presetStateRestored = 2
    };

    static constexpr int numDisplayValues = 4;
    static constexpr int maxOtherChangeKind = 5;

    /** Builds the module for the controller with its id and the number of voices it serves. */
    Processor (MainController* controller, const juce::String& id, int numVoices);

    ~Processor() override;

    //==============================================================================
    /** Told before a processor is deleted, and when its child list must be rebuilt. */
    class DeleteListener
    {
    public:
        virtual ~DeleteListener() = default;

        virtual void processorDeleted (Processor* deletedProcessor) = 0;
        virtual void childListChanged (bool forceUpdate) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DeleteListener)
    };

    /** Told when the bypass state of the processors it is registered with changes. */
    class BypassListener  : public dispatch::ListenerOwner
    {
    public:
        explicit BypassListener (dispatch::RootObject& root);
        ~BypassListener() override;

        virtual void bypassStateChanged (Processor* p, bool isBypassed) = 0;

        dispatch::Listener& getDispatchListener() noexcept    { return listener; }

    private:
        dispatch::library::ProcessorHandler::BypassListener listener;

        JUCE_DECLARE_WEAK_REFERENCEABLE (BypassListener)
    };

    /** Told with the index of every attribute it is registered for when that attribute changes. */
    class AttributeListener  : public dispatch::ListenerOwner
    {
    public:
        explicit AttributeListener (dispatch::RootObject& root);
        ~AttributeListener() override;

        virtual void attributeChanged (Processor* p, juce::uint16 attributeIndex) = 0;

        dispatch::Listener& getDispatchListener() noexcept    { return listener; }

    protected:
        // Two processors the listener's users work with; neither is set here.
        Processor* firstProcessor = nullptr;
        Processor* secondProcessor = nullptr;

    private:
        dispatch::library::ProcessorHandler::AttributeListener listener;

        JUCE_DECLARE_WEAK_REFERENCEABLE (AttributeListener)
    };

    /** Told on the message thread of one kind of the processor's "other" changes (kind 0: any).
        It registers itself at construction and detaches itself when destroyed.
    */
    class OtherListener  : public dispatch::ListenerOwner
    {
    public:
        OtherListener (Processor* p, int kind);
        ~OtherListener() override;

        virtual void otherChange (Processor* p) = 0;

        Processor* getWatchedProcessor() const noexcept    { return watchedProcessor.get(); }

    private:
        const int kind;
        juce::WeakReference<Processor> watchedProcessor;
        dispatch::library::ProcessorHandler::OtherChangeListener listener;

        JUCE_DECLARE_NON_COPYABLE (OtherListener)
    };

    /** The broadcaster through which views hear of changes; it knows its processor. */
    class ViewBroadcaster  : public SafeChangeBroadcaster
    {
    public:
        explicit ViewBroadcaster (Processor& p) : processor (p) {}

        Processor& getProcessor() const noexcept    { return processor; }

    private:
        Processor& processor;
    };

    //==============================================================================
    /** The editor of the module's own controls (the caller owns it), or null. */
    virtual ProcessorEditorBody* createEditorBody (ProcessorEditor* parentEditor) = 0;

    /** The type id, the stored "Type" of the module. */
    virtual juce::Identifier getType() const = 0;

    /** The module type's reference text (the caller owns it), or null. */
    virtual ProcessorDocumentation* createDocumentation() const    { return nullptr; }

    virtual float getAttribute (int index) const = 0;

    virtual float getDefaultValue (int index) const                 { juce::ignoreUnused (index); return 1.0f; }

    /** The object through which sliders show and drag the modulation of an internal chain;
        none unless a subclass offers one.
    */
    virtual ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int chainIndex) const
    {
        juce::ignoreUnused (chainIndex);
        return nullptr;
    }

    /** A modulation source of the global matrix was dropped on the control of an attribute
        (sourceIndex: its position in the matrix's source list). Nothing unless a subclass
        connects it.
    */
    virtual void connectModulationSource (int attributeIndex, int sourceIndex)
    {
        juce::ignoreUnused (attributeIndex, sourceIndex);
    }

    virtual Processor* getChildProcessor (int index) = 0;
    virtual const Processor* getChildProcessor (int index) const = 0;
    virtual int getNumChildProcessors() const = 0;

    /** A one-line description of the module type. */
    virtual juce::String getDescription() const = 0;

    /** The number of internal chains; their indexes come first among the children. */
    virtual int getNumOwnChains() const                            { return 0; }

    virtual juce::Colour getColour() const                         { return juce::Colour (0xFF808080); }

    /** The display name of the type; the type id unless a subclass says otherwise. */
    virtual juce::String getName() const                           { return getType().toString(); }

    /** Stores the flag and zeroes the level record when it changes, then publishes the change.
        The stored "Bypassed" of a restore comes through here with ignore.
    */
    virtual void setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType);

    virtual void prepareToPlay (double newSampleRate, int newBlockSize);

    virtual void resetVoiceHook (bool flag, int voiceIndex)        { juce::ignoreUnused (flag, voiceIndex); }

    /** The identifier of the attribute, or the null identifier past the end. */
    virtual juce::Identifier getParameterId (int index) const;

    /** The index of the attribute with that identifier, or -1. */
    virtual int getParameterIndex (const juce::Identifier& parameterId) const;

    virtual int getNumParameters() const;

    /** The number of attributes: the number of parameter identifiers unless a subclass (the
        script processors) counts its interface instead.
    */
    virtual int getNumAttributes() const;

    /** A hook for attribute values set from outside the audio path; script MIDI processors use it. */
    virtual void setNonRealtimeAttribute (int index, float value)  { juce::ignoreUnused (index, value); }

    virtual juce::String getParameterIdAsString (int index) const;

    /** Connects the node to (or disconnects it from) the runtime targets the controller offers. */
    virtual void registerRuntimeTargets (lattix::OpaqueNode* node, bool shouldBeRegistered);

    /** Offers a node the controller's runtime sources. The node layer sits above the engine, so
        it installs this once; until then the base registration connects nothing.
    */
    using NodeTargetRegistration = void (*) (MainController& mc, lattix::OpaqueNode& node, bool shouldBeRegistered);
    static void setNodeTargetRegistration (NodeTargetRegistration f) noexcept   { nodeTargetRegistration().store (f); }

    /** The icon of the type; empty unless a subclass draws one. */
    virtual juce::Path getIcon() const                             { return {}; }

    /** Sets the value of an attribute without any notification; unknown indexes are ignored. */
    virtual void applyAttribute (int index, float newValue) = 0;

    //==============================================================================
    const juce::String& getId() const noexcept                     { return idString; }

    /** The id as an identifier; the null identifier when the id is empty. */
    juce::Identifier getIdAsIdentifier() const noexcept            { return idAsIdentifier; }

    /** Renames the module and tells its name listeners at once. Uniqueness is the caller's
        business (FactoryType::getUniqueName).
    */
    void setId (const juce::String& newId);

    /** The custom symbol, or the type's icon when none is set. */
    juce::Path getSymbol() const;
    void setSymbol (const juce::Path& newSymbol)                   { customSymbol = newSymbol; }

    int getVoiceCount() const noexcept                             { return voiceCount; }

    //==============================================================================
    /** Applies the value and publishes the change (with ignore while attribute notifications
        are suppressed). No range check: applyAttribute ignores indexes it doesn't know.
    */
    void setAttribute (int index, float newValue, dispatch::DispatchType dispatchType);

    /** The description of the attribute, "-" when the descriptions don't match the parameters
        one to one, and an empty string past their end.
    */
    juce::String getParameterDescription (int index) const;

    /** While set, attribute changes are published with ignore. */
    void setSuppressAttributeNotifications (bool shouldBeSuppressed) noexcept    { suppressAttributeNotifications = shouldBeSuppressed; }

    bool isBypassed() const noexcept                               { return bypassFlag.load(); }

    void addBypassListener (BypassListener* listener, dispatch::DispatchType dispatchType);
    void removeBypassListener (BypassListener* listener);

    /** Listens to the given attributes; the senders are first sized for every attribute the
        module names. Message thread.
    */
    void addAttributeListener (AttributeListener* listener, const juce::uint16* attributeIndexes,
                               int numIndexes, dispatch::DispatchType dispatchType);
    void removeAttributeListener (AttributeListener* listener, dispatch::DispatchType dispatchType);

    /** Publishes an "other" change of the kind (0 to 5; others are ignored). */
    void notifyOtherChange (int kind, dispatch::DispatchType dispatchType);

    /** The module's source in the dispatch library. */
    dispatch::library::Processor& getDispatcher() noexcept         { return dispatcher; }

    /** The broadcaster that views listen to. */
    ViewBroadcaster& getViewBroadcaster() noexcept                 { return viewBroadcaster; }

    //==============================================================================
    /** Links this processor to its parent and its whole subtree to this processor. Unless
        followersToo is false, the sound-generator followers of the subtree are told at once;
        a caller holding a lock that their network edits could wait behind (the audio lock) links
        without them and calls tellFollowersTheParentMayHaveChanged() after releasing it.
    */
    void linkToParent (Processor* parent, bool followersToo = true);

    /** Tells every sound-generator follower of this subtree that its parent may have changed. */
    void tellFollowersTheParentMayHaveChanged();

    /** The parent, or with synthOnly the nearest sound generator up the parent links; null
        when the links end.
    */
    Processor* findAncestor (bool synthOnly) const;
    Processor* lookUpAncestor (bool synthOnly) const               { return findAncestor (synthOnly); }

    /** The parent (or the owning sound generator), searching the tree when the links don't tell. */
    Processor* findParentProcessor (bool getParentSynth) const;

    /** Sets the live flag on this processor and every descendant. */
    void setLive (bool shouldBeLive);
    bool isLive() const noexcept                                   { return liveFlag.load(); }

    /** The root of the controller's module tree as a processor, or null when there is none. */
    static Processor* getMainSynthChainAsProcessor (MainController* controller);

    /** True for the main synth chain or a processor with a parent (and live, if asked). */
    bool isValidInTree (bool requireLive) const;

    /** Marks this processor and every descendant as handed to asynchronous deletion. */
    void markPendingDelete();
    bool isPendingDelete() const noexcept                          { return pendingDeleteFlag.load(); }

    /** Makes the processor invisible before it is deleted: the macros let go of it and of its
        descendants, every weak reference to it reads null (cleared under the audio lock, inside
        which the audio thread reads them) and the dispatch sources of the subtree drop their
        listeners. A deferred job that runs on the processor or a descendant on another thread
        is waited for, and none starts afterwards. The destructors of the subclasses run after
        it, and nothing outside can reach the processor while they do.

        The main controller's removal and the chains' removal with deletion call it right
        before the deletion; a second call does nothing. Not on the audio thread, and not while
        holding an engine lock that a job may wait for.
    */
    void prepareForDeletion();

    /** Hands the constrainer (not its ownership) to the factory of every internal modulator
        chain and, recursively, of every modulator in those chains.
    */
    void setConstrainerOnInternalChains (FactoryType::Constrainer* constrainer);

    //==============================================================================
    void addDeleteListener (DeleteListener* listener);
    void removeDeleteListener (DeleteListener* listener);

    /** Tells every live delete listener, last registered first, that this processor goes. */
    void notifyDeleteListeners();

    /** Tells the delete listeners of the highest pending ancestor, once per burst of changes
        and on the message thread, that the child list changed, and then the same for the
        parent, up to the top of the tree. Callable from any thread.
    */
    bool sendChildListChange (bool forceUpdate);

    //==============================================================================
    /** Stores the flag under the editor-state identifier of the index; the notification
        argument is not used.
    */
    void setEditorState (int index, bool value, juce::NotificationType notify = juce::sendNotification);
    void setEditorState (const juce::Identifier& state, const juce::var& value);

    /** The flag, false when it was never set. */
    bool getEditorState (int index) const;
    juce::var getEditorState (const juce::Identifier& state) const;

    juce::Identifier getEditorStateIdentifier (int index) const;

    void toggleEditorState (int index, juce::NotificationType notify = juce::sendNotification);

    /** A new "EditorState" element holding the flags as attributes. */
    std::unique_ptr<juce::XmlElement> createEditorStateXml() const;

    /** Replaces the flags by the attributes of the element; nothing for null. */
    void restoreEditorStateFromXml (const juce::XmlElement* xml);

    //==============================================================================
    double getSampleRate() const noexcept                          { return processorSampleRate; }
    int getBlockSize() const noexcept                              { return processorBlockSize; }

    /** A copy of the level record: the second and fourth values are the output levels. */
    std::array<float, numDisplayValues> getDisplayValues() const noexcept;

    //==============================================================================
    /** Writes the "Processor" tree with the children's trees; subclasses add theirs after it. */
    juce::ValueTree exportState() const override;

    /** Restores the bypass flag and the children by id (a chain first rebuilds its children). */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** While set, restoreState() leaves the children alone. */
    void setSuppressChildRestore (bool shouldBeSuppressed) noexcept    { suppressChildRestore = shouldBeSuppressed; }

    /** While one lives on a thread, the restores that thread runs take values only: a script
        module keeps its own code and interface (its "Script", "UIData" and "ContentProperties"
        in the tree are ignored, nothing compiles), and a chain keeps its children when a script
        module is among them or in the tree. For states from presets, which are shared and
        downloaded data and must never bring code with them.
    */
    class ScopedValuesOnlyRestore
    {
    public:
        ScopedValuesOnlyRestore() noexcept;
        ~ScopedValuesOnlyRestore();

    private:
        const bool previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedValuesOnlyRestore)
    };

    /** True while a ScopedValuesOnlyRestore lives on the calling thread. */
    static bool isRestoringValuesOnly() noexcept;

protected:
    /** Subclass constructors register their attributes here, in index order. */
    juce::Array<juce::Identifier> parameterNames;

    // The level record for meters: written on the audio thread, read by views.
    std::array<std::atomic<float>, numDisplayValues> displayValues {};

    /** One description per parameter identifier (used only when the counts match). */
    juce::StringArray parameterDescriptions;

    /** Names of the editor-state flags by index; subclasses may append more. */
    juce::Array<juce::Identifier> editorStateIdentifiers { ProcessorIds::Folded, ProcessorIds::BodyShown,
                                                           ProcessorIds::Visible, ProcessorIds::Solo };

private:
    static std::atomic<NodeTargetRegistration>& nodeTargetRegistration() noexcept;

    bool isMainSynthChain() const;
    bool isChildListChangePending() const noexcept     { return childListChangePending.load(); }

    /** Calls the function for this processor and then, depth first, for every descendant. */
    void forEachInSubtree (const std::function<void (Processor&)>& f);

    dispatch::library::Processor dispatcher;
    std::atomic<bool> suppressAttributeNotifications { false };
    ViewBroadcaster viewBroadcaster { *this };
    std::atomic<bool> childListChangePending { false };

    juce::CriticalSection deleteListenerLock;
    juce::Array<juce::WeakReference<DeleteListener>> deleteListeners;

    std::atomic<bool> liveFlag { false };
    std::atomic<bool> pendingDeleteFlag { false };
    std::atomic<bool> preparedForDeletion { false };

    juce::WeakReference<Processor> parentProcessor;
    juce::Path customSymbol;

    friend class juce::WeakReference<Processor>;
    juce::WeakReference<Processor>::Master masterReference;

    bool suppressChildRestore = false;
    juce::NamedValueSet editorStateValues;

    const int voiceCount;
    std::atomic<bool> bypassFlag { false };
    double processorSampleRate = -1.0;
    int processorBlockSize = -1;
    juce::String idString;
    juce::Identifier idAsIdentifier;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace orvo
