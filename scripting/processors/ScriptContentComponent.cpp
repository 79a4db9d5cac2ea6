/*
 * Turns the component list of a script's content into real controls and keeps the two in step. The
 * wrappers array runs parallel to that list, so one index addresses the script component, its
 * wrapper and its macro connection. A compile or a content rebuild leads to one build on the
 * message thread, which replaces the wrappers, hangs the controls under their parents and then
 * syncs visibility, parent, position and value. Restores may change the list and the property tree
 * from another thread, so reads go through the content's locks. Drags started by a script share
 * one slot, guarded by its own spin lock, which has to be emptied before the next drag can start.
 */
#include "scripting/processors/ScriptContentComponent.h"

#include "scripting/processors/ComponentDragInfo.h"
#include "engine/processors/matrix/ModulationDrag.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/processors/ControlHostHooks.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "scripting/components/ControlledDataProvider.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/wrappers/ButtonWrapper.h"
#include "scripting/processors/wrappers/ComboBoxWrapper.h"
#include "scripting/processors/wrappers/ImageWrapper.h"
#include "scripting/processors/wrappers/LabelWrapper.h"
#include "scripting/processors/wrappers/PanelWrapper.h"
#include "scripting/processors/wrappers/SliderWrapper.h"
#include "scripting/processors/wrappers/ViewportWrapper.h"
#include "scripting/processors/wrappers/AudioWaveformWrapper.h"
#include "scripting/processors/wrappers/SliderPackWrapper.h"
#include "scripting/processors/wrappers/TableWrapper.h"
#include "scripting/processors/wrappers/DynamicComponentWrapper.h"
#include "scripting/processors/wrappers/MultipageDialogWrapper.h"
#include "scripting/processors/wrappers/FloatingTileWrapper.h"
#include "scripting/processors/wrappers/WebViewWrapper.h"
#include "scripting/components/ScriptWebView.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/floating_tiles/ScriptInterfaceQueries.h"

#include <cmath>
#include <optional>

namespace orvo
{

namespace
{
    using Wrapper = ScriptCreatedComponentWrapper;
    using Properties = ScriptingApi::Content::ScriptComponent::Properties;

    // Key under which createWrappers stores a running number on the control. It counts plugin
    // parameters with a control, not list places: if components 0 and 2 of three are parameters,
    // they get the numbers 0 and 1.
    const juce::Identifier pluginParameterIndexId ("AAXPluginParameterIndex");

    /** The traverser of the interface: the content component alone, so that the tab key never
        walks through the script components.
    */
    struct SimpleTraverser  : public juce::ComponentTraverser
    {
        explicit SimpleTraverser (juce::Component* c) : owner (c) {}

        juce::Component* getDefaultComponent (juce::Component*) override
        {
            // Null means that nothing takes the focus. The content wants it while the script has
            // key callbacks, see contentWasRebuilt.
            return owner != nullptr && owner->getWantsKeyboardFocus() && owner->isEnabled() ? owner.getComponent() : nullptr;
        }

        juce::Component* getNextComponent (juce::Component*) override      { return nullptr; }
        juce::Component* getPreviousComponent (juce::Component*) override  { return nullptr; }
        std::vector<juce::Component*> getAllComponents (juce::Component*) override { return {}; }

        // The traverser is handed out to its caller and may outlive the content component, in
        // which case this pointer reads null.
        juce::Component::SafePointer<juce::Component> owner;
    };

    /** The content's property tree, taken under its lock: a restore on the loading thread
        puts another tree in its place.
    */
    juce::ValueTree contentTreeOf (ProcessorWithScriptingContent* p)
    {
        // Without content an invalid tree is returned; the constructor then hands a null
        // dispatcher and a null lock to the base class as well.
        auto* content = p->getScriptingContent();

        if (content == nullptr)
            return {};

        const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
        // A ValueTree is a counted handle to shared data, so the returned copy stays usable after
        // the lock is given back, even if the content has been given another tree since.
        return content->getContentProperties();
    }

    /** The list index of the named component, read while no restore changes the list. */
    int indexOfComponent (const ScriptingApi::Content& content, const juce::Identifier& name)
    {
        // The lock covers the lookup and not the use of the result, so callers have to cope with
        // an index that no longer matches a wrapper.
        return content.readComponentList ([&] { return content.getComponentIndex (name); });
    }

    juce::var propertyOf (ScriptingApi::Content::ScriptComponent* sc, int index)
    {
        return sc->getScriptObjectProperty (sc->getIdFor (index));
    }

    /** A script may store any number as a position; the screen takes a finite one whose sums
        stay within an int (the component and clip arithmetic add positions and sizes).
    */
    int toScreenUnits (const juce::var& v, double lowest)
    {
        // 1 << 20 is 1048576. A position plus a size, both at the limit, gives 2097152, which
        // leaves plenty of room below the largest int of 2147483647.
        constexpr double largest = 1 << 20;
        const auto d = (double) v;
        // The finite test has to come first, since casting NaN or infinity to int is undefined.
        // Those become 0, 3000000 becomes 1048576, and 12.7 is cut to 12.
        return std::isfinite (d) ? (int) juce::jlimit (lowest, largest, d) : 0;
    }

    juce::Rectangle<int> positionOf (ScriptingApi::Content::ScriptComponent* sc)
    {
        constexpr double lowestPosition = -(1 << 20);
        // Positions may be negative, so that a control can start left of or above its parent.
        // Sizes stop at 0: a width of -5 gives 0.
        return { toScreenUnits (propertyOf (sc, Properties::x), lowestPosition), toScreenUnits (propertyOf (sc, Properties::y), lowestPosition),
                 toScreenUnits (propertyOf (sc, Properties::width), 0.0), toScreenUnits (propertyOf (sc, Properties::height), 0.0) };
    }

    bool isShownItself (ScriptingApi::Content::ScriptComponent* sc)
    {
        return sc->isShowing (false);
    }

    /** The viewport that shows the control as its viewed component, if any: the control's
        parent is then the viewport's own holder, but the viewport is its parent that counts.
    */
    juce::Viewport* viewportShowing (juce::Component* c)
    {
        auto* v = c->findParentComponentOfClass<juce::Viewport>();
        // A control nested deeper inside the viewed component has the same viewport among its
        // ancestors. The comparison rejects it, as its position is a plain one that the viewport
        // doesn't scroll.
        return v != nullptr && v->getViewedComponent() == c ? v : nullptr;
    }
}

//==============================================================================
int ScriptContentComponent::getAttributeIndexForComponent (int componentIndex) const noexcept
{
    // Once the processor is gone there is nothing to map with, and the component index is passed
    // through unchanged.
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getAttributeIndexForComponent (componentIndex) : componentIndex;
}

// p must not be null, as the base class arguments already read from it. The cast to Processor may
// fail, so processorWeak is tested before each use, here and in the other methods.
ScriptContentComponent::ScriptContentComponent (ProcessorWithScriptingContent* p)
    : AsyncValueTreePropertyListener (contentTreeOf (p),
                                      p->getScriptingContent() != nullptr ? p->getScriptingContent()->getUpdateDispatcher() : nullptr,
                                      p->getScriptingContent() != nullptr ? p->getScriptingContent()->getPropertyLock() : nullptr),
      shownContent (p->getScriptingContent()),
      ownerProcessor (p),
      processorWeak (dynamic_cast<Processor*> (p))
{
    ControlHostHooks::install();

    popupOverlay.setInterceptsMouseClicks (true, true);
    setName ("Content");

    if (auto* content = shownContent.get())
    {
        content->addRebuildListener (this);
        content->addScreenshotListener (this);
    }

    // The first build runs directly and not through rebuildTrigger, so the wrappers exist when the
    // constructor returns. There is no parent component yet, which is why the build skips the
    // mouse forwarding this time.
    buildFromContent (shownContent.get());

    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    if (auto* processor = processorWeak.get())
    {
        processor->addDeleteListener (this);
        processor->getMainController()->addScriptCompileListener (this);
    }

    // Added hidden, after the first controls. Controls from later builds are put in front of it,
    // so showModalPanel has to raise it each time it opens a panel.
    addChildComponent (popupOverlay);
}

ScriptContentComponent::~ScriptContentComponent()
{
    if (auto* content = shownContent.get())
    {
        // a restore on the loading thread may be refilling the list
        content->walkComponentList ([this, content]
        {
            for (int i = 0; i < content->getNumComponents(); ++i)
                if (auto* sc = content->getComponentByIndex (i))
                    sc->removeChangeListener (this);
        });

        // All three registrations on the content are undone while shownContent is still known to
        // exist; otherwise it would go on calling a deleted component.
        content->removeRebuildListener (this);
        content->removeScreenshotListener (this);
        content->textInputBroadcaster.removeListener (this);
    }

    // After leaving the content: a script's drag start may have come in until then.
    releaseActiveDrag();

    if (auto* processor = processorWeak.get())
    {
        // Declared before the wrappers are cleared and destroyed after it, so the dispatcher stays
        // paused while the controls go.
        dispatch::RootObject::ScopedGlobalSuspender sgs (processor->getMainController()->getRootDispatcher(),
                                                         dispatch::State::Paused, "delete scripting UI");
        processor->getMainController()->removeScriptCompileListener (this);
        processor->removeDeleteListener (this);
        wrappers.clear();
    }
    else
    {
        // The main controller is reached through the processor: without one there is no dispatcher
        // to pause and no listener to take off.
        wrappers.clear();
    }

    popupStyle = nullptr;
    // A rebuild that is still queued would call back into this object, so it is taken out of the
    // queue.
    rebuildTrigger.cancelPendingUpdate();
}

//==============================================================================
std::unique_ptr<juce::ComponentTraverser> ScriptContentComponent::createKeyboardFocusTraverser()
{
    return std::make_unique<SimpleTraverser> (this);
}

void ScriptContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backgroundColour));
}

void ScriptContentComponent::paintOverChildren (juce::Graphics& g)
{
    // contentRebuildStateChanged sets and clears the flag. The notice is drawn here rather than in
    // paint so that it also covers child components such as the overlay.
    if (! rebuildPending)
        return;

    g.fillAll (juce::Colours::black.withAlpha (0.8f));
    g.setColour (juce::Colours::white);
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText ("Rebuilding...", getLocalBounds(), juce::Justification::centred);
}

bool ScriptContentComponent::keyPressed (const juce::KeyPress& key)
{
    auto* content = shownContent.get();

    // Returning false hands the key on, so keys the script didn't ask for still reach the parent
    // components.
    if (content == nullptr || content->getKeyPressCallbacks().isEmpty())
        return false;

    for (const auto& entry : content->getKeyPressCallbacks())
    {
        // Key code and modifiers must both match, while the typed character is ignored. A callback
        // for F5 doesn't fire on shift + F5. The first matching entry takes the key, and a later
        // entry for the same key isn't reached.
        if (entry.key.getKeyCode() != key.getKeyCode() || entry.key.getModifiers() != key.getModifiers())
            continue;

        auto* owner = getScriptProcessor();

        if (owner == nullptr)
            return false;

        WeakCallbackHolder callback (owner, owner->getContentScriptEngine(), entry.function, 1);
        callback.call ({ ScriptValueConversion::createKeyPressObject (key) });
        return true;
    }

    return false;
}

void ScriptContentComponent::resized()
{
    popupOverlay.setBounds (getLocalBounds());

    // The processor may be gone while its interface is still on screen.
    auto* owner = getScriptProcessor();

    // When the processor already has other content, the wrappers still belong to the old one. They
    // are left alone here, as the rebuild to come replaces them.
    if (owner == nullptr || owner->getScriptingContent() != shownContent.get())
        return;

    for (auto* w : wrappers)
    {
        // A component type without an on-screen form has no wrapper.
        if (w == nullptr)
            continue;

        auto* c = w->getComponent();
        auto* sc = w->getScriptComponent();

        // The script's properties decide the bounds, not the size of this component: a resize puts
        // controls back to their stored place and doesn't scale them.
        if (c != nullptr && sc != nullptr && c->getBounds() != positionOf (sc))
            c->setBounds (positionOf (sc));
    }
}

//==============================================================================
void ScriptContentComponent::changeListenerCallback (SafeChangeBroadcaster* b)
{
    auto* content = shownContent.get();

    if (content == nullptr)
        return;

    if (processorWeak.get() == nullptr)
    {
        // The interface may stay on screen after its processor has gone. It is disabled at the
        // next value change, as nothing is left to take its input.
        setEnabled (false);
        return;
    }

    auto* sc = dynamic_cast<ScriptComponent*> (b);

    if (sc == nullptr)
        return;

    const auto index = indexOfComponent (*content, sc->getName());

    // Null for a component type without an on-screen form. JUCE arrays also give null for an index
    // outside their range, so a component that has left the list is passed over.
    if (auto* w = wrappers[index])
        w->onValueChange (sc->getValue());
}

void ScriptContentComponent::refreshContentAndRebuild()
{
    auto* owner = getScriptProcessor();
    // Set before the trigger, because the notifier builds whatever shownContent holds when it
    // runs. With the owner gone it becomes null and nothing is built.
    shownContent = owner != nullptr ? owner->getScriptingContent() : nullptr;

    // Controls have to be made on the message thread. A caller on it gets the rebuild before this
    // method returns; from another thread it is queued, and several requests in a row end in one
    // build.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        rebuildTrigger.handleAsyncUpdate();
    else
        rebuildTrigger.triggerAsyncUpdate();
}

void ScriptContentComponent::onScriptCompiled (JavascriptProcessorBase* compiledProcessor)
{
    // Compiles of other processors are ignored. The two pointers have different base types and may
    // differ in value for the same object, hence the cast before the comparison.
    if (compiledProcessor == nullptr || dynamic_cast<Processor*> (compiledProcessor) != processorWeak.get())
        return;

    refreshContentAndRebuild();
}

void ScriptContentComponent::contentWasRebuilt()
{
    refreshContentAndRebuild();

    // Asked after the refresh, so it is the new script's callbacks that count. Without any, the
    // interface leaves the keyboard focus to others.
    if (auto* content = shownContent.get())
        setWantsKeyboardFocus (! content->getKeyPressCallbacks().isEmpty());
}

void ScriptContentComponent::contentRebuildStateChanged (bool isRebuilding)
{
    // The old controls go when the rebuild starts, so that none of them can be used while the
    // script makes its components anew.
    if (isRebuilding)
        removeAllWrappers();

    rebuildPending = isRebuilding;
    // The repaint comes with a delay. paintOverChildren reads the flag at the time of painting, so
    // a rebuild that has ended by then leaves no notice.
    rebuildRepaint.trigger (rebuildRepaintDelayMs);
}

void ScriptContentComponent::processorDeleted (Processor* deletedProcessor)
{
    if (auto* content = shownContent.get())
    {
        // A restore on the loading thread replaces the tree and makes the components from it
        // under the script lock: these are made under it as well. Where the wait gives way
        // they are made all the same, as the processor goes either way.
        auto* p = deletedProcessor != nullptr ? deletedProcessor : processorWeak.get();
        // Declared outside the if, so that the lock covers both the release of the list and the
        // making of the new components below. It stays empty when no processor is known, as there
        // is then no main controller to lock on.
        std::optional<LockHelpers::ScopedTypeLock> scriptLock;

        if (p != nullptr)
            scriptLock.emplace (p->getMainController(), LockHelpers::ScriptLock, true,
                                LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp);

        juce::ValueTree tree;

        {
            // The property lock is held just long enough to copy the handle of the tree; the
            // components are made after it has been given back.
            const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
            tree = content->getContentProperties();
        }

        // The old ones leave the list first, or each would be listed twice.
        content->releaseComponentList();
        content->createComponentsFromValueTree (tree);
    }

    removeAllWrappers();
}

void ScriptContentComponent::ContentRebuildNotifier::handleAsyncUpdate()
{
    // Reads shownContent when it runs and not when it was triggered, so a content change in
    // between is built in its newest state.
    if (auto* content = parent.shownContent.get())
        parent.buildFromContent (content);
}

//==============================================================================
void ScriptContentComponent::buildFromContent (ScriptingApi::Content* content)
{
    // Without content the present wrappers stay as they are.
    if (content == nullptr)
        return;

    auto* processor = processorWeak.get();
    std::unique_ptr<dispatch::RootObject::ScopedGlobalSuspender> suspender;

    // Held through a pointer up to the end of the build, so the dispatcher stays paused beyond the
    // release of the script lock, including the onInterfaceBuilt calls.
    if (processor != nullptr)
        suspender = std::make_unique<dispatch::RootObject::ScopedGlobalSuspender> (processor->getMainController()->getRootDispatcher(),
                                                                                   dispatch::State::Paused, "rebuild scripting UI");

    pendingTextInput = nullptr;
    // Stored before the lock is asked for: if the build is put off below, the notifier finds the
    // right content when it tries again.
    shownContent = content;

    // A restore on the loading thread empties and refills the list under the script lock: the
    // build holds it too, so that it sees the list whole, and the components the old wrappers
    // let go of go under it as on the script thread. The wrappers take it again on this
    // thread. Where the wait gives way (the script thread asks for this thread) the build
    // comes again later.
    std::unique_ptr<LockHelpers::ScopedTypeLock> scriptLock;

    if (processor != nullptr)
    {
        auto* mc = processor->getMainController();
        scriptLock = std::make_unique<LockHelpers::ScopedTypeLock> (mc, LockHelpers::ScriptLock);

        // The new lock object may report that it doesn't hold the lock although this thread had
        // taken it earlier. That is enough too, so the build is put off just when neither is the
        // case. Nothing has been removed up to here, so the old controls remain until the retry.
        if (! scriptLock->holdsLock() && ! LockHelpers::isLockedBySameThread (mc, LockHelpers::ScriptLock))
        {
            rebuildTrigger.triggerAsyncUpdate();
            return;
        }
    }

    // Has to come before createWrappers, which appends: left-over entries would shift the new
    // wrappers away from their list index.
    removeAllWrappers();

    // Taken off before it is added again below, so that a rebuild doesn't leave two registrations.
    content->textInputBroadcaster.removeListener (this);

    popupStyle = new Wrapper::ValuePopup::Properties (processor != nullptr ? processor->getMainController() : nullptr,
                                                      content->getValuePopupData());

    content->walkComponentList ([this, content] { createWrappers (*content); });

    // Registered once the wrappers exist: the request the script made before this interface
    // opened comes at once and is shown over the component it names.
    content->textInputBroadcaster.addListener (*this, [] (ScriptContentComponent& c, ScriptingApi::Content::TextInputDataBase::Ptr request)
    {
        c.showTextInput (request);
    }, true);

    // Runs before the values are synced, so that links which no longer fit their component are
    // gone by then.
    verifyMacroConnections();

    // The values are read through the processor, by index into the same list.
    for (int i = 0; i < wrappers.size(); ++i)
        syncComponent (i);

    // Given back as soon as the list and the values have been read; what follows works on the
    // wrappers alone and doesn't keep the script thread waiting.
    scriptLock = nullptr;

    if (getParentComponent() != nullptr)
        forwardChildMouseEvents();

    repaint();

    // Called in a loop of its own, once all wrappers exist and have been synced, so that a wrapper
    // can rely on the others being in place.
    for (auto* w : wrappers)
        if (w != nullptr)
            w->onInterfaceBuilt();
}

void ScriptContentComponent::createWrappers (ScriptingApi::Content& content)
{
    int pluginParameterIndex = 0;

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        auto* sc = content.getComponentByIndex (i);
        // Paired with the removeChangeListener calls in removeAllWrappers and in the destructor.
        sc->addChangeListener (this);

        auto* w = sc->createComponentWrapper (*this, i);
        // Null is stored as well. Skipping it would move the later wrappers down by one, and
        // wrappers[i] would no longer belong to component i.
        wrappers.add (w);

        if (w == nullptr || w->getComponent() == nullptr)
            continue;

        auto* c = w->getComponent();
        const auto parentName = propertyOf (sc, Properties::parentComponent).toString();
        juce::Component* parentOfControl = this;

        // The parent is looked up among the wrappers made so far. A child at index 2 whose parent
        // has index 5 finds none and starts directly in this component; applyParent moves it
        // during the sync that follows the creation.
        if (parentName.isNotEmpty())
            if (auto* pc = getComponentFor (content.getComponentById (juce::Identifier (parentName))))
                parentOfControl = pc;

        // The false keeps the viewport from deleting the control, which the wrapper still hands
        // out through getComponent.
        if (auto* viewport = dynamic_cast<juce::Viewport*> (parentOfControl))
            viewport->setViewedComponent (c, false);
        else
            parentOfControl->addChildComponent (c);

        c->setVisible (isShownItself (sc));

        // Counted up after the checks above, so components without a control don't use up a
        // number.
        if ((bool) propertyOf (sc, Properties::isPluginParameter))
            c->getProperties().set (pluginParameterIndexId, pluginParameterIndex++);
    }
}

void ScriptContentComponent::showTextInput (ScriptingApi::Content::TextInputDataBase::Ptr request)
{
    // Keeps a reference to the request while it is the current one; a null request clears it.
    pendingTextInput = request;

    // Each build registers the listener anew and gets the last request again. This test keeps a
    // text input that was shown before the rebuild from opening a second time.
    if (request == nullptr || request->hasBeenShown())
        return;

    juce::Component* parentOfInput = this;

    if (auto* content = shownContent.get())
    {
        if (request->getParentComponentId().isNotEmpty())
        {
            const juce::Identifier parentId (request->getParentComponentId());

            // only compared with the wrappers' components: it may go once the lock is given back
            auto* parent = content->readComponentList ([&] { return content->getComponentById (parentId); });

            // If the named parent is unknown or has no control, the input opens over the whole
            // interface.
            if (auto* c = getComponentFor (parent))
                parentOfInput = c;
        }
    }

    request->show (parentOfInput);
}

void ScriptContentComponent::removeAllWrappers()
{
    // The listeners go first, while the wrappers can still name their components; after the clear
    // nothing would lead to them.
    for (auto* w : wrappers)
        if (w != nullptr)
            if (auto* sc = w->getScriptComponent())
                sc->removeChangeListener (this);

    wrappers.clear();
    css.clearCache();
}

void ScriptContentComponent::verifyMacroConnections()
{
    auto* processor = processorWeak.get();

    if (processor == nullptr)
        return;

    auto* broadcaster = static_cast<MacroControlBroadcaster*> (processor->getMainController()->getMainSynthChain());

    if (broadcaster == nullptr)
        return;

    for (int i = 0; i < wrappers.size(); ++i)
    {
        // Macro links are stored by component index, and a changed script may have put another
        // component there. If a macro was linked to index 3 as "Gain" and index 3 is now "Mix",
        // the names differ and the link is cut instead of moving a wrong control.
        const auto macroIndex = broadcaster->findMacroForParameter (processor, i);

        if (macroIndex < 0 || wrappers[i] == nullptr)
            continue;

        auto* data = broadcaster->getMacroControlData (macroIndex);
        auto* parameter = data != nullptr ? data->findParameter (processor, i) : nullptr;
        const auto name = wrappers[i]->getScriptComponent()->getName().toString();

        if (parameter != nullptr && parameter->getParameterName() != name)
        {
            data->disconnectParameter (parameter->getParameterName(), processor, juce::sendNotificationAsync);
            // The false reports the connection as removed, so that listeners of the macro follow
            // the change.
            broadcaster->sendMacroConnectionChange (macroIndex, processor, i, false, juce::sendNotificationAsync);
        }
    }
}

//==============================================================================
void ScriptContentComponent::syncScriptComponent (ScriptComponent* c)
{
    auto* content = shownContent.get();

    if (content == nullptr)
        return;

    // Null stands for the whole interface.
    if (c == nullptr)
    {
        for (int i = 0; i < wrappers.size(); ++i)
            syncComponent (i);

        return;
    }

    syncComponent (indexOfComponent (*content, c->getName()));
}

void ScriptContentComponent::syncComponent (int componentIndex)
{
    auto* w = wrappers[componentIndex];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    // The parent comes before the position, because bounds are relative to the parent. The
    // position is applied to hidden controls too, so they are in place when they appear.
    applyVisibility (*w);
    applyParent (*w);
    applyPosition (*w);
    refreshValue (componentIndex);
}

void ScriptContentComponent::applyVisibility (Wrapper& w)
{
    auto* c = w.getComponent();
    auto* sc = w.getScriptComponent();

    if (c == nullptr || sc == nullptr)
        return;

    const bool visible = isShownItself (sc);
    c->setVisible (visible);

    // A hidden control keeps its old enabled and click state. The sync that makes it visible
    // brings both up to date.
    if (! visible)
        return;

    const bool enabled = (bool) propertyOf (sc, Properties::enabled);

    // Compared before setEnabled, since afterwards the two would be equal and the change couldn't
    // be seen any more.
    if (enabled != c->isEnabled())
        c->repaint();

    c->setEnabled (enabled);

    const bool clickable = sc->isClickable();
    // The second argument is for the child components, so a control that isn't clickable can't be
    // reached through its inner parts either.
    c->setInterceptsMouseClicks (clickable, clickable);
}

void ScriptContentComponent::applyPosition (Wrapper& w)
{
    auto* c = w.getComponent();
    auto* sc = w.getScriptComponent();

    if (c == nullptr || sc == nullptr)
        return;

    const auto target = positionOf (sc);
    // For a control shown by a viewport this includes the scrolling. Scrolled down by 120, a
    // control with a script y of 0 reads -120 here; writing the target back would jump to the top
    // on each sync, hence the exception below.
    const auto current = c->getBoundsInParent();

    if (current == target)
        return;

    // A viewport owns the scroll position of what it shows.
    if (current.getWidth() == target.getWidth() && current.getHeight() == target.getHeight()
        && viewportShowing (c) != nullptr)
        return;

    // A viewport's control gets here when its size has changed; it then takes the script's
    // position as well.
    c->setBounds (target);
}

void ScriptContentComponent::applyParent (Wrapper& w)
{
    auto* c = w.getComponent();
    auto* sc = w.getScriptComponent();

    // A control that hangs nowhere isn't attached here; the build has done that for each control
    // it made.
    if (c == nullptr || sc == nullptr || c->getParentComponent() == nullptr)
        return;

    const auto parentName = propertyOf (sc, Properties::parentComponent).toString();
    auto* shownBy = viewportShowing (c);
    auto* currentParent = shownBy != nullptr ? shownBy : c->getParentComponent();

    // Controls carry the name of their script component, so the names can be compared. For a
    // top-level control the property is empty while this component is called "Content": the names
    // differ, and the pointer comparison further down ends the method.
    if (currentParent->getName() == parentName)
        return;

    juce::Component* newParent = this;

    if (parentName.isNotEmpty())
    {
        // Null now means "not found", so that an unknown name isn't taken for the top level.
        newParent = nullptr;

        for (auto* other : wrappers)
            if (other != nullptr && other->getComponent() != nullptr && other->getComponent()->getName() == parentName)
            {
                newParent = other->getComponent();
                break;
            }

        if (newParent == nullptr)
        {
            // A parent name without a control leaves the control where it is and merely updates
            // its position.
            applyPosition (w);
            return;
        }
    }

    if (newParent == currentParent)
        return;

    // A viewport shows its child through its own holder, below its scroll bars: the control
    // leaves and joins a viewport as its viewed component, never as a plain child.
    if (shownBy != nullptr)
        shownBy->setViewedComponent (nullptr, false);
    else
        currentParent->removeChildComponent (c);

    if (auto* viewport = dynamic_cast<juce::Viewport*> (newParent))
        viewport->setViewedComponent (c, false);
    else
        newParent->addChildComponent (c);

    // Set directly, because applyPosition leaves a viewport's control alone when its size is
    // unchanged, and the position from the old parent would then remain.
    c->setBounds (positionOf (sc));
    applyPosition (w);
}

void ScriptContentComponent::refreshValue (int componentIndex)
{
    auto* w = wrappers[componentIndex];

    if (w == nullptr || w->getComponent() == nullptr)
        return;

    // Without notification, since showing the stored value must not count as a change made by the
    // user.
    if (auto* mco = dynamic_cast<MacroControlledObject*> (w->getComponent()))
        mco->updateValue (juce::dontSendNotification);

    if (auto* s = dynamic_cast<juce::Slider*> (w->getComponent()))
    {
        // This slider style has two thumbs, so a single value isn't enough to place it.
        if (s->getSliderStyle() == juce::Slider::TwoValueHorizontal)
        {
            auto* ss = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (w->getScriptComponent());
            const bool rangeStyle = ss != nullptr && ss->isRangeStyle();
            // Both ends are set in one call. A slider that isn't in range style on the script side
            // shows the full span from 0 to 1.
            s->setMinAndMaxValues (rangeStyle ? ss->getMinValue() : 0.0, rangeStyle ? ss->getMaxValue() : 1.0,
                                   juce::dontSendNotification);
        }
    }
}

void ScriptContentComponent::refreshValues()
{
    // Refreshes the shown values alone; visibility, parent and position stay as they are, unlike
    // in syncScriptComponent with null.
    for (int i = 0; i < wrappers.size(); ++i)
        refreshValue (i);
}

//==============================================================================
ScriptContentComponent::ScriptComponent* ScriptContentComponent::getScriptComponentFor (juce::Point<int> pos) const
{
    // Runs backwards because a control added later lies in front of its siblings: the first hit is
    // the one the user sees at that point.
    for (int i = wrappers.size(); --i >= 0;)
    {
        auto* w = wrappers[i];

        if (w == nullptr || w->getComponent() == nullptr || ! w->getComponent()->isVisible())
            continue;

        auto* c = w->getComponent();

        // A control's bounds are relative to its parent and have to be converted. A knob at 10, 5
        // in a panel at 100, 50 starts at 110, 55 in this component.
        if (getLocalArea (c->getParentComponent(), c->getBounds()).contains (pos))
            return w->getScriptComponent();
    }

    return nullptr;
}

ScriptContentComponent::ScriptComponent* ScriptContentComponent::getScriptComponentFor (juce::Component* realComponent) const
{
    for (auto* w : wrappers)
        if (w != nullptr && w->getComponent() == realComponent)
            return w->getScriptComponent();

    return nullptr;
}

juce::Component* ScriptContentComponent::getComponentFor (ScriptComponent* sc) const
{
    if (sc == nullptr)
        return nullptr;

    // Compared by name and not by address, so that a component made anew under the same name still
    // finds the control of its predecessor.
    for (auto* w : wrappers)
        if (w != nullptr && w->getScriptComponent() != nullptr && w->getScriptComponent()->getName() == sc->getName())
            return w->getComponent();

    return nullptr;
}

void ScriptContentComponent::ModalOverlay::mouseDown (const juce::MouseEvent&)
{
    // The shown panel lies in front of the overlay, so a click that arrives here went beside the
    // panel and closes it.
    parent.closeModalPanel();
}

void ScriptContentComponent::closeModalPanel()
{
    // Does no harm when nothing is open: both pointers are then null, and the overlay is merely
    // hidden again.
    if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (popupOverlay.shownPanel.get()))
        panel->closeAsPopup();

    if (auto* c = popupOverlay.shownComponent.getComponent())
        c->setVisible (false);

    popupOverlay.shownPanel = nullptr;
    popupOverlay.shownComponent = nullptr;
    popupOverlay.setVisible (false);
}

void ScriptContentComponent::showModalPanel (Wrapper& w, bool show)
{
    if (! show)
    {
        // Closes the panel that is open at the moment, whichever wrapper was passed.
        closeModalPanel();
        return;
    }

    auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (w.getScriptComponent());

    // Components that aren't panels are ignored, and asking again for the panel that is already
    // open changes nothing.
    if (panel == nullptr || popupOverlay.shownPanel.get() == panel)
        return;

    popupOverlay.shownPanel = panel;
    popupOverlay.shownComponent = w.getComponent();
    panel->showAsPopup (false);

    for (int i = 0; i < panel->getNumChildPanels(); ++i)
        if (auto child = panel->getChildPanel (i))
            child->triggerRepaint();

    popupOverlay.setVisible (true);
    // The order matters: the overlay comes to the front first and the panel after it, or the
    // overlay would cover the panel and catch its clicks.
    popupOverlay.toFront (false);

    if (auto* c = w.getComponent())
    {
        c->setVisible (true);
        c->toFront (false);
    }
}

juce::Array<ScriptContentComponent::ScriptComponent*> ScriptContentComponent::getScriptComponentsFor (juce::Point<int> pos) const
{
    juce::Array<ScriptComponent*> found;

    for (int i = wrappers.size(); --i >= 0;)
    {
        auto* w = wrappers[i];
        auto* c = w != nullptr ? w->getComponent() : nullptr;

        // Locked components are left out. Unlike the lookup of a single component by position,
        // this one doesn't ask whether the control is visible.
        if (c == nullptr || (bool) propertyOf (w->getScriptComponent(), Properties::locked))
            continue;

        // The hits are collected from the last wrapper to the first, so a later sibling comes
        // before the one it covers.
        if (getLocalArea (c->getParentComponent(), c->getBounds()).contains (pos))
            found.add (w->getScriptComponent());
    }

    return found;
}

juce::Array<ScriptContentComponent::ScriptComponent*> ScriptContentComponent::getScriptComponentsFor (juce::Rectangle<int> area) const
{
    juce::Array<ScriptComponent*> found;

    for (int i = wrappers.size(); --i >= 0;)
    {
        auto* w = wrappers[i];
        auto* c = w != nullptr ? w->getComponent() : nullptr;

        // isShowing also asks the parents and the window, where isVisible looks at the control's
        // own flag: children of a hidden panel aren't found.
        if (c == nullptr || ! c->isShowing() || (bool) propertyOf (w->getScriptComponent(), Properties::locked))
            continue;

        const auto bounds = getLocalArea (c->getParentComponent(), c->getBounds());

        if (! bounds.intersects (area) || area.contains (bounds))
            continue;

        const auto parentName = propertyOf (w->getScriptComponent(), Properties::parentComponent).toString();

        if (parentName.isNotEmpty() && shownContent != nullptr)
        {
            // A restore on the loading thread refills the list: the parent is looked up and
            // read while it can't let go of it.
            const juce::Identifier parentId (parentName);
            const auto parentOutside = shownContent->readComponentList ([&]
            {
                auto* parentSc = shownContent->getComponentById (parentId);
                return parentSc != nullptr && ! positionOf (parentSc).intersects (area);
            });

            if (parentOutside)
                continue;
        }

        found.addIfNotAlreadyThere (w->getScriptComponent());
    }

    return found;
}

void ScriptContentComponent::forwardChildMouseEvents()
{
    auto* p = getParentComponent();

    if (p == nullptr)
        return;

    for (auto* w : wrappers)
        if (w != nullptr && w->getComponent() != nullptr)
            w->getComponent()->addMouseListener (p, true);
}

//==============================================================================
ScriptCreatedComponentWrapper* ScriptContentComponent::createSliderWrapper (ScriptingApi::Content::ScriptSlider& s, int index)
{
    // The index passed to a wrapper is the component's place in the list, the same under which
    // createWrappers stores it.
    return new ScriptCreatedComponentWrappers::SliderWrapper (this, &s, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createButtonWrapper (ScriptingApi::Content::ScriptButton&, int index)
{
    return new ScriptCreatedComponentWrappers::ButtonWrapper (this, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createComboBoxWrapper (ScriptingApi::Content::ScriptComboBox&, int index)
{
    return new ScriptCreatedComponentWrappers::ComboBoxWrapper (this, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createLabelWrapper (ScriptingApi::Content::ScriptLabel&, int index)
{
    return new ScriptCreatedComponentWrappers::LabelWrapper (this, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createPanelWrapper (ScriptingApi::Content::ScriptPanel&, int index)
{
    return new ScriptCreatedComponentWrappers::PanelWrapper (this, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createViewportWrapper (ScriptingApi::Content::ScriptedViewport& v, int index)
{
    return new ScriptCreatedComponentWrappers::ViewportWrapper (this, &v, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createImageWrapper (ScriptingApi::Content::ScriptImage&, int index)
{
    return new ScriptCreatedComponentWrappers::ImageWrapper (this, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createTableWrapper (ScriptingApi::Content::ScriptTable& t, int index)
{
    return new ScriptCreatedComponentWrappers::TableWrapper (this, &t, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createSliderPackWrapper (ScriptingApi::Content::ScriptSliderPack& s, int index)
{
    return new ScriptCreatedComponentWrappers::SliderPackWrapper (this, &s, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createAudioWaveformWrapper (ScriptingApi::Content::ScriptAudioWaveform& w, int index)
{
    return new ScriptCreatedComponentWrappers::AudioWaveformWrapper (this, &w, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createDynamicComponentWrapper (ScriptingApi::Content::ScriptDynamicContainer& c, int index)
{
    return new ScriptCreatedComponentWrappers::DynamicComponentWrapper (this, &c, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createFloatingTileWrapper (ScriptingApi::Content::ScriptFloatingTile& t, int index)
{
    return new ScriptCreatedComponentWrappers::FloatingTileWrapper (this, &t, index);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createWebViewWrapper (ScriptingApi::Content::ScriptWebView& w, int index)
{
    // The web view's wrapper takes its script component directly and has no use for the index.
    juce::ignoreUnused (index);
    return new ScriptCreatedComponentWrappers::WebViewWrapper (this, &w);
}

ScriptCreatedComponentWrapper* ScriptContentComponent::createMultipageDialogWrapper (ScriptingApi::Content::ScriptMultipageDialog& d, int index)
{
    return new ScriptCreatedComponentWrappers::MultipageDialogWrapper (this, &d, index);
}

} // namespace orvo

namespace orvo
{

//==============================================================================
void ScriptContentComponent::writeScreenshot (const juce::File& target, juce::Rectangle<float> area)
{
    // The rendering is queued, and the component may be deleted before its turn comes: the pointer
    // then reads null and no file is written. Target and area are copied into the lambda for the
    // same reason.
    juce::Component::SafePointer<juce::Component> self (this);

    juce::MessageManager::callAsync ([self, target, area]
    {
        if (auto* c = self.getComponent())
            renderScreenshot (*c, target, area);
    });
}

void ScriptContentComponent::renderScreenshot (juce::Component& c, const juce::File& target, juce::Rectangle<float> area)
{
    float scale = 1.0f;

    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        scale *= std::sqrt (std::abs (p->getTransform().getDeterminant()));

    c.repaint();

    const juce::Rectangle<int> rounded (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                        juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));

    // The area is in unscaled units of the component, and the scale just multiplies the pixels.
    // The true cuts the area to the component's bounds.
    const auto image = c.createComponentSnapshot (rounded, true, scale);

    // A FileOutputStream appends to an existing file, so the old image has to go first.
    target.deleteFile();
    juce::FileOutputStream out (target, 16384);

    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

void ScriptContentComponent::beginScreenshot()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        repaint();
        return;
    }

    // Posted, not done under the message manager's lock: the script thread asks for
    // screenshots while it holds the script lock, which the message thread may be waiting
    // for; the rendering is posted too and comes after this repaint.
    guidesChanged();
}

void ScriptContentComponent::guidesChanged()
{
    asyncTarget.callAsync ([] (ScriptContentComponent& c) { c.repaint(); });
}

simple_css::StyleSheet::Collection::DataProvider* ScriptContentComponent::createDataProvider()
{
    // Makes a new provider on each call, and returns null once the processor has gone.
    if (auto* p = getProcessor())
        return new ControlledDataProvider (p->getMainController());

    return nullptr;
}

//==============================================================================
void ScriptContentComponent::registerTileQueries()
{
    // The three functions let the tile code ask about script interfaces through
    // ScriptInterfaceQueries without naming this class.
    ScriptInterfaceQueries::setContentComponentCheck ([] (const juce::Component& c)
    {
        return dynamic_cast<const ScriptContentComponent*> (&c) != nullptr;
    });

    ScriptInterfaceQueries::setPluginParameterNameLookup ([] (const Processor& p, int parameterIndex) -> juce::String
    {
        static const juce::Identifier pluginParameterName ("pluginParameterName");

        auto* withContent = dynamic_cast<const ProcessorWithScriptingContent*> (&p);
        auto* content = withContent != nullptr ? withContent->getScriptingContent() : nullptr;

        // An empty name is the answer for processors without script content and for an index
        // without a component.
        if (content == nullptr)
            return {};

        // Asked on the message thread (the MIDI learn table) while a compile or a restore
        // refills the list.
        return content->readComponentList ([content, parameterIndex]
        {
            auto* sc = content->getComponentByIndex (parameterIndex);
            return sc != nullptr ? sc->getScriptObjectProperty (pluginParameterName).toString() : juce::String();
        });
    });

    // A panel inside a control (a sample map browser) hands its choice to that control: the
    // value is set, then the control callback runs the way a user's change would make it run.
    ScriptInterfaceQueries::setControlValueSender ([] (juce::Component& c, const juce::var& value)
    {
        // Climbs from the control to the interface it sits in, then looks the control up among the
        // wrappers. It has to be a wrapper's own control, not a part inside one.
        auto* interface = c.findParentComponentOfClass<ScriptContentComponent>();
        auto* sc = interface != nullptr ? interface->getScriptComponentFor (&c) : nullptr;

        // False tells the caller that the value wasn't taken.
        if (sc == nullptr || interface->getProcessor() == nullptr)
            return false;

        sc->setValue (value);
        sc->changed();
        return true;
    });
}

} // namespace orvo

//==============================================================================
// Script-driven drags (see ComponentDragInfo)
namespace orvo
{

bool ScriptContentComponent::onDragAction (int action, ScriptComponent* source, juce::var& data)
{
    // 0 starts a drag, 2 paints the running one again, 3 asks for its target. The result says
    // whether the request was taken up, and for 3 whether there is a target, whose name is then in
    // data.
    switch (action)
    {
        case 0:
        {
            {
                const juce::SpinLock::ScopedLockType sl (dragLock);

                if (activeDrag != nullptr)
                    return false;
            }

            // Made outside the lock: it makes script objects. Two starts at once: one wins.
            ComponentDragInfo::Hold drag (new ComponentDragInfo (*this, source, data));

            // Without both functions it can never start, so it would never end either and
            // refuse every later drag: it takes no place.
            if (! drag->hasGraphics())
            {
                drag->detach();
                return true;
            }

            {
                const juce::SpinLock::ScopedLockType sl (dragLock);

                // Asked a second time, because another start may have taken the place while the
                // drag was being made without the lock. Test and assignment lie under one lock, so
                // one of the two gets it.
                if (activeDrag != nullptr)
                    return false;

                activeDrag = drag.drag;
            }

            if (drag->isModulationDrag())
                setModulationDragState (data, 1);

            paintAfterRequest (drag.drag);
            return true;
        }

        case 2:
            // getActiveDrag returns a counted reference, so the drag object survives the call even
            // if the drag ends on the message thread meanwhile.
            if (ComponentDragInfo::Hold drag { getActiveDrag() })
            {
                paintAfterRequest (drag.drag);
                return true;
            }

            return false;

        case 3:
            if (ComponentDragInfo::Hold drag { getActiveDrag() })
            {
                // The controls' bounds belong to the message thread: elsewhere the target the
                // message thread found last is the answer.
                if (juce::MessageManager::existsAndIsCurrentThread())
                    return drag->findTarget (false, data);

                const auto name = drag->getTargetName();

                if (name.isEmpty())
                    return false;

                // Replaces the drag data the caller passed in with the name of the target.
                data = name;
                return true;
            }

            return false;

        default:
            return false;
    }
}

void ScriptContentComponent::paintAfterRequest (const ComponentDragInfo::Ptr& drag)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        drag->runPaintRoutine();
        return;
    }

    // The routine may wait for the message thread, where this view may be leaving the
    // content's list, waiting for the request's lock: it runs once the request let go. It
    // needs the drag only, not this view.
    ScriptingApi::Content::runAfterDragRequest ([hold = ComponentDragInfo::Hold (drag)] { hold->runPaintRoutine(); });
}

juce::ReferenceCountedObjectPtr<ScriptContentComponent::ComponentDragInfo> ScriptContentComponent::getActiveDrag() const
{
    const juce::SpinLock::ScopedLockType sl (dragLock);
    // The reference is copied while the lock is held. Reading the pointer without it could meet
    // releaseActiveDrag halfway through its swap.
    return activeDrag;
}

void ScriptContentComponent::releaseActiveDrag()
{
    ComponentDragInfo::Ptr drag;

    {
        const juce::SpinLock::ScopedLockType sl (dragLock);
        // The spin lock covers the swap alone, and detach runs outside it. From here on others see
        // no drag, and a second call finds null and does nothing.
        std::swap (drag, activeDrag);
    }

    if (drag != nullptr)
        drag->detach();
}

void ScriptContentComponent::setModulationDragState (const juce::var& dragData, int state)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        MatrixIds::Helpers::setDragStateForSliders (this, dragData, state);
        return;
    }

    // The sliders are touched on the message thread alone. The drag data is copied into the
    // lambda, as the caller's reference may be gone when it runs.
    asyncTarget.callAsync ([dragData, state] (ScriptContentComponent& c)
    {
        MatrixIds::Helpers::setDragStateForSliders (&c, dragData, state);
    });
}

bool ScriptContentComponent::isInterestedInDragSource (const SourceDetails&)
{
    auto drag = getActiveDrag();

    // Drags that the script didn't start have no entry here and are turned down.
    if (drag == nullptr || ! isDragAndDropActive())
        return false;

    // The search below updates the target kept in the drag, so its name is read before and after.
    // checkValid gets true just when the mouse has reached another target.
    const auto before = drag->getTargetName();
    juce::var target;
    drag->findTarget (true, target);

    if (drag->getTargetName() == before)
        return drag->checkValid (false);

    return drag->checkValid (true);
}

void ScriptContentComponent::itemDropped (const SourceDetails&)
{
    auto drag = getActiveDrag();

    if (drag == nullptr || ! isDragAndDropActive())
        return;

    // The drag is finished before it is released, as releasing detaches it from this component.
    // The local reference keeps the object alive until the method returns.
    drag->finishDrag();

    // The end of the whole drag finds no drag any more: the marks go here.
    if (drag->isModulationDrag())
        setModulationDragState (drag->getDragData(), 0);

    releaseActiveDrag();
}

void ScriptContentComponent::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details)
{
    juce::DragAndDropContainer::dragOperationEnded (details);

    auto drag = getActiveDrag();

    // After a drop on this component itemDropped has already emptied the slot, and nothing is left
    // to do. A drag that ended elsewhere is closed below.
    if (drag == nullptr)
        return;

    if (! drag->isFinished())
        drag->finishDrag();

    if (drag->isModulationDrag())
        setModulationDragState (drag->getDragData(), 0);

    // Needed at the end of each drag: while the slot is filled, onDragAction refuses to start
    // another one.
    releaseActiveDrag();
}

} // namespace orvo
