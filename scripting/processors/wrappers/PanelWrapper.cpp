/*
 * Connects a script panel with the BorderPanel that shows it. Both constructors run init, which
 * creates the BorderPanel, stores it as the wrapper's component and then applies animation,
 * properties and child wrappers, since those look the component up. Afterwards property and value
 * changes flow from the script to the BorderPanel, while mouse, file and drag events flow back to
 * the panel. Child panels are wrapped by the same class, so a tree of panels becomes a tree of
 * wrappers.
 */
#include "scripting/processors/wrappers/PanelWrapper.h"

#include "scripting/api/ScriptValueConversion.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/panels/BorderPanel.h"

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    juce::Colour toColour (const juce::var& v)     { return juce::Colour (ScriptValueConversion::toColour (v)); }
}

//==============================================================================
PanelWrapper::PanelWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    init();
}

PanelWrapper::PanelWrapper (ScriptContentComponent* contentComponent, ScriptPanel* childPanel)
    : ScriptCreatedComponentWrapper (contentComponent, childPanel)
{
    init();
}

PanelWrapper::~PanelWrapper()
{
    // If the panel outlives this wrapper, it must no longer hold the listeners that init
    // registered, or it would call into a destroyed object.
    if (auto* panel = getPanel())
    {
        panel->removeSubComponentListener (this);
        panel->removeAnimationListener (this);
        panel->cursorBroadcaster.removeListener (this);
    }

    if (auto* bp = getBorderPanel())
        bp->removeCallbackListener (this);

    // This class has its own weak reference master beside the base's. Clearing it makes calls that
    // are still queued find null before the child wrappers go.
    masterReference.clear();
    childPanelWrappers.clear();
}

ScriptingApi::Content::ScriptPanel* PanelWrapper::getPanel() const
{
    return dynamic_cast<ScriptPanel*> (getScriptComponent());
}

BorderPanel* PanelWrapper::getBorderPanel() const
{
    return dynamic_cast<BorderPanel*> (getComponent());
}

void PanelWrapper::init()
{
    auto* panel = getPanel();

    // Without a panel no component is made, and the methods that ask getBorderPanel then return
    // early.
    if (panel == nullptr)
        return;

    auto* bp = new BorderPanel (panel->getDrawActionHandler());

    panel->addSubComponentListener (this);
    bp->setName (panel->getName().toString());
    bp->addMouseCallbackListener (this);
    bp->setDraggingEnabled ((bool) getProperty (allowDraggingIndex));

    // Dragging bounds that are no array leave the drag unconstrained.
    bp->setDraggingBounds (panel->getDragBounds(), this);
    bp->setOpaque ((bool) getProperty (opaqueIndex));
    bp->isPopupPanel = (bool) getProperty (isPopupPanelIndex);
    bp->setJSONPopupData (panel->getJSONPopupData(), panel->getPopupSize());

    auto* contentComponent = getContentComponent();
    // The attribute index comes from the content component; without one the wrapper's own index is
    // used and the processor is null.
    bp->setup (contentComponent != nullptr ? contentComponent->getProcessor() : nullptr,
               contentComponent != nullptr ? contentComponent->getAttributeIndexForComponent (getIndex()) : getIndex(),
               panel->getName().toString());

    // Must stay the same test as in updateCustomPaintFlag, which repeats it after the paint
    // routine changes.
    bp->isUsingCustomImage = panel->isUsingCustomPaintRoutine() || panel->isUsingClippedFixedImage();
    bp->setAllowFileCallbacks (panel->getFileCallbackLevel(), panel->getFileDropWildcard());
    bp->setBufferedToImage ((bool) getProperty (bufferToImageIndex));

    // From here the wrapper owns the BorderPanel and getBorderPanel finds it. Run any earlier,
    // animationChanged and applyInitialProperties would have no component to work on.
    realComponent.reset (bp);

    panel->addAnimationListener (this);
    animationChanged();

    // Runs onPropertyChange for the properties other than the parent, which is how range, colours,
    // popup menu and callback level first reach the BorderPanel.
    applyInitialProperties();

    // Child panels that exist already are wrapped now; later ones come through subComponentAdded.
    for (int i = 0; i < panel->getNumChildPanels(); ++i)
        addChildWrapper (panel->getChildPanel (i).get());

    panel->triggerRepaint();

    juce::WeakReference<PanelWrapper> safeThis (this);

    // The cursor info sent along is ignored: resolveMouseCursor starts at this panel and climbs
    // through its parents, so a panel without a cursor can take over one from above. When nothing
    // is found, the component keeps the cursor it has.
    panel->cursorBroadcaster.addListener (*this, [safeThis] (PanelWrapper&, const ScriptPanel::MouseCursorInfo&)
    {
        juce::MouseCursor cursor;

        if (auto* w = safeThis.get())
            if (auto* c = w->getComponent(); c != nullptr && resolveMouseCursor (w->getScriptComponent(), cursor))
                c->setMouseCursor (cursor);
    }, true);
}

void PanelWrapper::addChildWrapper (ScriptPanel* child)
{
    auto* bp = getBorderPanel();

    if (child == nullptr || bp == nullptr)
        return;

    // The child's constructor runs init, which wraps its own children in turn, so one call covers
    // the whole branch. The BorderPanel only shows the child's component; the child wrapper owns
    // it.
    auto* w = childPanelWrappers.add (new PanelWrapper (getContentComponent(), child));

    if (auto* c = w->getComponent())
        bp->addAndMakeVisible (c);
}

//==============================================================================
void PanelWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    // The base handles visibility, position, parent and automation ID; the switch adds what a
    // panel needs on top. allowDraggingIndex, isPopupPanelIndex and bufferToImageIndex have no
    // case, as they are read in init alone.
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* bp = getBorderPanel();
    auto* panel = getPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::min:
        case Properties::max:
        case stepSizeIndex:
            updateRange();
            break;

        case Properties::tooltip:
            bp->setTooltip (newValue.toString());
            break;

        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:
        case borderSizeIndex:
        case borderRadiusIndex:
            updateColours();
            break;

        case opaqueIndex:             bp->setOpaque ((bool) newValue); break;
        case allowCallbacksIndex:     bp->setAllowCallbacks (newValue.toString()); break;
        case popupMenuItemsIndex:     bp->setPopupMenuItems (panel->getItemList()); break;
        case popupOnRightClickIndex:  bp->setUseRightClickForPopup ((bool) newValue); break;
        case popupMenuAlignIndex:     bp->setPopupMenuAlignment ((bool) newValue); break;
        case selectedPopupIndexIndex: bp->setActivePopupItem ((int) newValue); break;
        case enableMidiLearnIndex:    bp->setEnableMidiLearn ((bool) newValue); break;
        case holdIsRightClickIndex:   bp->setTouchEnabled ((bool) newValue); break;
        default:                      break;
    }
}

void PanelWrapper::updateRange()
{
    auto* bp = getBorderPanel();

    if (bp == nullptr)
        return;

    // Reads all three properties whichever one changed, so a pair set in two steps can pass
    // through a state that is skipped. Starting from 0 to 1, a min of 10 gives 10 to 1 and is
    // ignored; a max of 20 then gives 10 to 20. The final 1.0 is the skew, which makes the range
    // linear.
    const auto minValue = (double) getProperty (Properties::min);
    const auto maxValue = (double) getProperty (Properties::max);

    // An empty or reversed range keeps the one the panel had.
    if (minValue < maxValue)
        bp->setRange (juce::NormalisableRange<double> (minValue, maxValue, (double) getProperty (stepSizeIndex), 1.0));
}

void PanelWrapper::updateColours()
{
    auto* bp = getBorderPanel();

    if (bp == nullptr)
        return;

    bp->c1 = toColour (getProperty (Properties::itemColour));
    bp->c2 = toColour (getProperty (Properties::itemColour2));
    bp->borderColour = toColour (getProperty (Properties::textColour));
    bp->borderRadius = (float) getProperty (borderRadiusIndex);
    bp->borderSize = (float) getProperty (borderSizeIndex);
    // The colours and border values above are plain fields, so this repaint is what makes them
    // show.
    bp->repaint();
}

void PanelWrapper::refreshComponent()
{
    auto* bp = getBorderPanel();
    auto* panel = getPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    // Sends the current settings again in one go, read from the properties and not from a passed
    // value. Position and visibility are not touched here.
    updateColours();
    bp->setPopupMenuItems (panel->getItemList());
    bp->setOpaque ((bool) getProperty (opaqueIndex));
    bp->setActivePopupItem ((int) getProperty (selectedPopupIndexIndex));
    bp->setUseRightClickForPopup ((bool) getProperty (popupOnRightClickIndex));
    bp->setPopupMenuAlignment ((bool) getProperty (popupMenuAlignIndex));
    bp->setTooltip (getProperty (Properties::tooltip).toString());
    bp->setTouchEnabled ((bool) getProperty (holdIsRightClickIndex));
    bp->setJSONPopupData (panel->getJSONPopupData(), panel->getPopupSize());
    updateRange();
    // A disabled panel ignores clicks on itself, but the second argument keeps its child
    // components clickable.
    bp->setInterceptsMouseClicks ((bool) getProperty (Properties::enabled), true);
    bp->repaint();
    bp->setAllowCallbacks (getProperty (allowCallbacksIndex).toString());

    if (auto* contentComponent = getContentComponent())
        contentComponent->repaint();
}

void PanelWrapper::onValueChange (const juce::var&)
{
    // The value itself is not used: a change makes the panel decide anew whether it shows.
    auto* bp = getBorderPanel();
    auto* panel = getPanel();

    if (bp == nullptr || panel == nullptr)
        return;

    // A modal panel is shown or hidden by the content component, so this branch returns before the
    // wrapper sets the visibility itself.
    if (panel->isModal())
    {
        if (auto* contentComponent = getContentComponent())
            contentComponent->showModalPanel (*this, panel->isShowing (true));

        return;
    }

    bp->setVisible (panel->isShowing (false));
    bp->repaint();
}

//==============================================================================
bool PanelWrapper::canForwardEvents (ScriptPanel& panel) const
{
    auto* content = panel.getParentContent();

    if (content == nullptr)
        return false;

    // Index -1 means that the content does not list the panel. Child panels are wrapped with that
    // index, so the test is limited to panels without a parent panel.
    if (panel.getParentPanelObject() == nullptr && content->getComponentIndex (&panel) == -1)
        return false;

    return content->isInitialised();
}

void PanelWrapper::mouseCallback (const juce::var& mouseInformation)
{
    // An event that fails canForwardEvents is dropped, not kept for later.
    if (auto* panel = getPanel(); panel != nullptr && canForwardEvents (*panel))
        panel->mouseCallback (mouseInformation);
}

void PanelWrapper::fileCallback (const juce::var& fileInformation)
{
    if (auto* panel = getPanel(); panel != nullptr && canForwardEvents (*panel))
        panel->fileDropCallback (fileInformation);
}

void PanelWrapper::boundsChanged (const juce::Rectangle<int>& newBounds)
{
    if (auto* panel = getPanel())
    {
        // Just the position is written back; the width and height of the dragged bounds are left
        // out.
        panel->setScriptObjectPropertyWithChangeMessage (panel->getIdFor (Properties::x), newBounds.getX(), true);
        panel->setScriptObjectPropertyWithChangeMessage (panel->getIdFor (Properties::y), newBounds.getY(), true);
    }
}

//==============================================================================
void PanelWrapper::subComponentAdded (ScriptingApi::Content::ScriptComponent*)
{
    // The argument is not used. The panel's child list is compared with the wrappers that exist,
    // so a repeated notice adds nothing: with three attached children and two of them wrapped,
    // just the third gets a wrapper.
    auto* panel = getPanel();

    if (panel == nullptr)
        return;

    for (int i = 0; i < panel->getNumChildPanels(); ++i)
    {
        const auto child = panel->getChildPanel (i);

        // A child that is not attached yet is passed over and can be picked up by a later call.
        if (child == nullptr || ! child->isAttached())
            continue;

        auto alreadyShown = false;

        for (auto* w : childPanelWrappers)
            alreadyShown = alreadyShown || w->getScriptComponent() == child.get();

        if (! alreadyShown)
            addChildWrapper (child.get());
    }
}

void PanelWrapper::subComponentRemoved (ScriptingApi::Content::ScriptComponent*)
{
    auto* panel = getPanel();
    auto* bp = getBorderPanel();

    // A child wrapper goes once its panel is no longer one of this panel's children.
    for (int i = childPanelWrappers.size(); --i >= 0;)
    {
        // Counting down keeps the remaining indices valid, as a removal moves the later entries
        // forward.
        auto* w = childPanelWrappers[i];
        auto* child = dynamic_cast<ScriptPanel*> (w->getScriptComponent());

        // The parent link decides, not the argument. If this panel itself has gone, its child
        // wrappers go too.
        if (panel == nullptr || child == nullptr || child->getParentPanelObject() != panel)
        {
            // The child's component leaves the BorderPanel before the wrapper that owns it is
            // removed.
            if (bp != nullptr && w->getComponent() != nullptr)
                bp->removeChildComponent (w->getComponent());

            childPanelWrappers.remove (i);
        }
    }
}

//==============================================================================
void PanelWrapper::animationChanged()
{
    // May come from the scripting thread: the screen side changes on the message thread only.
    juce::WeakReference<PanelWrapper> safeThis (this);

    // The animation is fetched when this runs, not when the change was reported, so after several
    // queued calls the panel's latest one stands.
    auto apply = [safeThis]
    {
        if (auto* w = safeThis.get())
            if (auto* bp = w->getBorderPanel())
                if (auto* panel = w->getPanel())
                    bp->setAnimation (panel->getAnimation());
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

void PanelWrapper::paintRoutineChanged()
{
    juce::WeakReference<PanelWrapper> safeThis (this);

    auto apply = [safeThis]
    {
        if (auto* w = safeThis.get())
        {
            // The flag is set before the repaint, so that the next paint already sees it.
            w->updateCustomPaintFlag();

            if (auto* c = w->getComponent())
                c->repaint();
        }
    };

    // On the message thread the change is made at once. From another thread it is posted, and
    // safeThis turns it into nothing if the wrapper is deleted first.
    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (apply);
}

void PanelWrapper::updateCustomPaintFlag()
{
    if (auto* bp = getBorderPanel())
        if (auto* panel = getPanel())
            bp->isUsingCustomImage = panel->isUsingCustomPaintRoutine() || panel->isUsingClippedFixedImage();
}

} // namespace orvo::ScriptCreatedComponentWrappers
