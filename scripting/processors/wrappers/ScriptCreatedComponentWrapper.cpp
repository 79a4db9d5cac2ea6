/*
 * Ties one script component to the JUCE component that shows it and is the common base of the
 * wrappers. Property changes arrive through the value tree listener and go to onPropertyChange,
 * which leaves placement, visibility and parent to the content component. A subclass must set
 * realComponent and then call applyInitialProperties. Level, fade and repaint requests of the
 * script come in through listeners that the constructor adds and the destructor removes. The rest
 * serves mouse cursors, complex data, keyboard focus and the value popup, a small timed component
 * that the wrapper owns.
 */
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "scripting/processors/wrappers/AdditionalMouseCallback.h"

#include "scripting/components/ComplexDataScriptComponent.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/processors/ProcessorWithScriptingContent.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/floating_tiles/FloatingTile.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Key under which the control's property set holds the style sheet state;
    // applyInitialProperties and repaintComponent must write the same one.
    const juce::Identifier manualPseudoStateId ("manualPseudoState");

    // A missing host or content gives null, and the constructor then builds a wrapper that has no
    // script component.
    ScriptingApi::Content::ScriptComponent* getComponentAt (ScriptContentComponent* host, int index)
    {
        if (host == nullptr)
            return nullptr;

        if (auto* content = host->getScriptingContent())
            return content->getComponentByIndex (index);

        return nullptr;
    }

    // This helper and the two after it take the component as an argument because the constructor
    // needs them for its base class, before its own members exist.
    UpdateDispatcher* getDispatcherOf (ScriptingApi::Content::ScriptComponent* sc)
    {
        if (sc == nullptr)
            return nullptr;

        if (auto* content = sc->getParentContent())
            return content->getUpdateDispatcher();

        return nullptr;
    }

    juce::ValueTree getTreeOf (ScriptingApi::Content::ScriptComponent* sc)
    {
        return sc != nullptr ? sc->getPropertyValueTree() : juce::ValueTree();
    }

    std::shared_ptr<SpinReadWriteLock> getTreeLockOf (ScriptingApi::Content::ScriptComponent* sc)
    {
        return sc != nullptr ? sc->getPropertyLock() : nullptr;
    }
}

//==============================================================================
ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, getComponentAt (contentComponent, index))
{
    // Set once the delegated constructor has run; a wrapper made directly from a component keeps
    // the member's default.
    componentIndex = index;
}

ScriptCreatedComponentWrapper::ScriptCreatedComponentWrapper (ScriptContentComponent* contentComponent, ScriptComponent* sc)
    : AsyncValueTreePropertyListener (getTreeOf (sc), getDispatcherOf (sc), getTreeLockOf (sc)),
      host (contentComponent),
      dataComponent (sc)
{
    jassert (dataComponent != nullptr);

    if (dataComponent == nullptr)
        return;

    // What is registered from here on needs its removal in the destructor, as the script component
    // can live longer than this wrapper.
    dataComponent->addZLevelListener (&zLevelForwarder);
    dataComponent->fadeBroadcaster.addListener (*this, [] (ScriptCreatedComponentWrapper& w, int milliseconds, bool fadeIn)
    {
        w.fadeComponent (milliseconds, fadeIn);
    }, false);

    dataComponent->repaintBroadcaster.addListener (*this, [] (ScriptCreatedComponentWrapper& w, bool)
    {
        w.repaintComponent();
    }, false);
}

ScriptCreatedComponentWrapper::~ScriptCreatedComponentWrapper()
{
    // The mouse listeners are taken off the control before their list is cleared, so the control
    // cannot call one that has gone.
    if (realComponent != nullptr)
        for (auto* l : extraMouseListeners)
            realComponent->removeMouseListener (l);

    extraMouseListeners.clear();
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    if (realComponent != nullptr)
    {
        // The control must let go of ownLookAndFeel before that object is destroyed with the
        // wrapper.
        realComponent->setLookAndFeel (nullptr);
        realComponent->removeKeyListener (this);
    }

    if (dataComponent != nullptr)
    {
        dataComponent->removeZLevelListener (&zLevelForwarder);
        dataComponent->fadeBroadcaster.removeListener (this);
        dataComponent->repaintBroadcaster.removeListener (this);
    }

    // The popup and its closing timer refer back to this wrapper, so neither may run on past it.
    // Clearing masterReference makes posted calls that hold a safeThis find null.
    popup = nullptr;
    masterReference.clear();
    dataComponent = nullptr;
    popupCloser.stopTimer();
}

//==============================================================================
juce::var ScriptCreatedComponentWrapper::getProperty (int propertyIndex) const
{
    // An empty var converts to 0, false or an empty text, so callers can cast the result without
    // asking whether the component is there.
    if (dataComponent == nullptr)
        return {};

    return dataComponent->getScriptObjectProperty (dataComponent->getIdFor (propertyIndex));
}

void ScriptCreatedComponentWrapper::asyncValueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Changes below the component's own tree (child components, style data) are not ours.
    if (dataComponent == nullptr || tree != dataComponent->getPropertyValueTree())
        return;

    // The listener delivers an id, while the wrappers switch over indices. The value is read
    // afresh, so it is the current one even if the property changed again in the meantime.
    onPropertyChange (dataComponent->getIndexForId (id), dataComponent->getScriptObjectProperty (id));
}

void ScriptCreatedComponentWrapper::valueTreeParentChanged (juce::ValueTree&)
{
    // The tree may be moved on another thread, but the control's parent belongs to the message
    // thread. The weak reference covers a wrapper that is deleted before the posted call runs.
    juce::WeakReference<ScriptCreatedComponentWrapper> safeThis (this);

    auto reparent = [safeThis]()
    {
        if (auto* w = safeThis.get())
            if (w->host != nullptr && w->realComponent != nullptr)
                w->host->applyParent (*w);
    };

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        reparent();
    else
        juce::MessageManager::callAsync (reparent);
}

void ScriptCreatedComponentWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    // This return ends the base's part alone; an override such as the one in PanelWrapper has to
    // test its component again.
    if (host == nullptr || realComponent == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::visible:
        case Properties::enabled:
            host->applyVisibility (*this);
            break;

        case Properties::x:
        case Properties::y:
        case Properties::width:
        case Properties::height:
            host->applyPosition (*this);
            break;

        case Properties::automationID:
            if (auto* mco = dynamic_cast<MacroControlledObject*> (realComponent.get()))
            {
                // JUCE does not allow an Identifier made from an empty string, so an empty text
                // becomes the null identifier.
                const auto idText = newValue.toString();
                mco->setCustomAutomationId (idText.isEmpty() ? juce::Identifier() : juce::Identifier (idText));
            }
            break;

        case Properties::parentComponent:
            host->applyParent (*this);
            break;

        default:
            break;
    }
}

// Gives a new control its complete first state. It is meant to run once per control, after
// realComponent is filled: a second call would add the extra mouse listeners again.
void ScriptCreatedComponentWrapper::applyInitialProperties()
{
    jassert (realComponent != nullptr);

    if (realComponent == nullptr || dataComponent == nullptr)
        return;

    realComponent->setComponentID (dataComponent->getName().toString());

    if (auto* mco = dynamic_cast<MacroControlledObject*> (realComponent.get()))
        mco->setModulationData (dataComponent->getModulationPopupData());

    addExtraMouseListeners();

    // Key and focus listeners are hooked up if a callback is live at this moment. keyPressed asks
    // again for each key, so a callback that has ended since then no longer takes keys.
    if (dataComponent->hasLiveKeyboardCallback())
    {
        realComponent->addKeyListener (this);
        realComponent->setWantsKeyboardFocus (true);
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    // The content component places a new control itself; the parent is applied only on
    // later changes.
    for (int i = 0; i < dataComponent->getNumIds(); ++i)
    {
        if (i == Properties::parentComponent)
            continue;

        // The virtual call brings in a subclass's own properties on the same path as later
        // changes. Made from a subclass constructor, it reaches the override of that class, not of
        // one derived from it.
        onPropertyChange (i, getProperty (i));
    }

    if (auto laf = dataComponent->createLocalLookAndFeel (host, realComponent.get()))
    {
        // Assigning ownLookAndFeel destroys the previous one, so the control is detached first and
        // gets the new one afterwards.
        realComponent->setLookAndFeel (nullptr);
        ownLookAndFeel = std::move (laf);
        realComponent->setLookAndFeel (ownLookAndFeel.get());

        // State 0 is not stored here, but repaintComponent does write it, which clears an earlier
        // state.
        if (const auto state = dataComponent->getStyleSheetPseudoState(); state != 0)
            realComponent->getProperties().set (manualPseudoStateId, state);
    }
    else if (ownLookAndFeel != nullptr)
    {
        // If the control has been given a different look-and-feel in the meantime, that one stays.
        if (&realComponent->getLookAndFeel() == ownLookAndFeel.get())
            realComponent->setLookAndFeel (nullptr);

        ownLookAndFeel = nullptr;
    }
}

void ScriptCreatedComponentWrapper::addExtraMouseListeners()
{
    if (realComponent == nullptr || dataComponent == nullptr)
        return;

    // The broadcasters' mouse listeners hear the control's children as well.
    for (const auto& entry : dataComponent->getMouseListeners())
    {
        // The listener is kept in the list so that the destructor can take it off the control
        // again.
        auto* l = extraMouseListeners.add (new AdditionalMouseCallback (dataComponent.get(), realComponent.get(), entry));
        realComponent->addMouseListener (l, true);
    }
}

void ScriptCreatedComponentWrapper::fadeComponent (int milliseconds, bool fadeIn)
{
    if (realComponent == nullptr)
        return;

    realComponent->repaint();
    auto& animator = juce::Desktop::getInstance().getAnimator();

    if (fadeIn)
        animator.fadeIn (realComponent.get(), milliseconds);
    else
        animator.fadeOut (realComponent.get(), milliseconds);
}

void ScriptCreatedComponentWrapper::repaintComponent()
{
    if (realComponent == nullptr)
        return;

    // The state is written before the repaint, or the sheet would draw with the old one. Controls
    // whose look-and-feel is no style sheet skip this.
    if (dynamic_cast<simple_css::StyleSheetLookAndFeel*> (&realComponent->getLookAndFeel()) != nullptr && dataComponent != nullptr)
        realComponent->getProperties().set (manualPseudoStateId, dataComponent->getStyleSheetPseudoState());

    realComponent->repaint();
}

juce::Colour ScriptCreatedComponentWrapper::getColourFrom (const juce::var& v)
{
    // A string is read as hexadecimal and a number as its integer value; both keep the low 32 bits
    // as ARGB. The text 0xFF102030 and the number 4279246896 give the same opaque colour.
    if (v.isString())
        return juce::Colour ((juce::uint32) v.toString().getHexValue64());

    // The step through 64 bits matters, because an opaque ARGB value such as 0xFFFFFFFF does not
    // fit a signed 32-bit integer.
    return juce::Colour ((juce::uint32) (juce::int64) v);
}

juce::Image ScriptCreatedComponentWrapper::createCursorImage (const ScriptingApi::Content::ScriptPanel::MouseCursorInfo& info)
{
    juce::Image image (juce::Image::ARGB, cursorImageSize, cursorImageSize, true);
    juce::Graphics g (image);
    auto path = info.path;
    // The path is scaled with its proportions kept, so a narrow shape leaves part of the square
    // transparent.
    path.scaleToFit (0.0f, 0.0f, (float) cursorImageSize, (float) cursorImageSize, true);
    g.setColour (juce::Colour (info.colour));
    g.fillPath (path);
    return image;
}

juce::Point<int> ScriptCreatedComponentWrapper::getCursorHotSpot (const ScriptingApi::Content::ScriptPanel::MouseCursorInfo& info)
{
    // A spot outside the image is held at its edge (a script may give any fraction).
    const auto place = [] (float fraction)
    {
        // A fraction of 1 rounds to cursorImageSize, one past the last pixel, and is pulled back
        // to cursorImageSize - 1. 2.5 is limited to 1 and ends there too, while NaN and infinity
        // count as 0.
        const auto limited = juce::jlimit (0.0f, 1.0f, std::isfinite (fraction) ? fraction : 0.0f);
        return juce::jmin (cursorImageSize - 1, juce::roundToInt (limited * (float) cursorImageSize));
    };

    return { place (info.hitPointX), place (info.hitPointY) };
}

// Climbs from the start component through its parents until one yields a cursor. False means that
// none was found or that a button kept its own, and the cursor argument is then left as it was.
bool ScriptCreatedComponentWrapper::resolveMouseCursor (ScriptComponent* start, juce::MouseCursor& cursor)
{
    static const juce::Identifier mouseCursorId ("mouseCursor");

    for (auto* sc = start; sc != nullptr; sc = getParentOf (sc))
    {
        // A button keeps its own cursor unless it asks for its parent's.
        if (sc->getObjectName() == juce::Identifier ("ScriptButton"))
        {
            if (sc->getScriptObjectProperty (mouseCursorId).toString() != "ParentCursor")
                return false;

            // The loop header still moves on to the parent here.
            continue;
        }

        if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (sc))
        {
            // A drawn path wins over a standard type. With an empty path and a type out of range,
            // such as -1, the panel has no say and the search goes on upwards.
            const auto info = panel->getMouseCursorInfo();

            if (! info.path.isEmpty())
            {
                const auto hotSpot = getCursorHotSpot (info);
                cursor = juce::MouseCursor (createCursorImage (info), hotSpot.x, hotSpot.y);
                return true;
            }

            if (juce::isPositiveAndBelow (info.type, (int) juce::MouseCursor::NumStandardCursorTypes))
            {
                cursor = juce::MouseCursor ((juce::MouseCursor::StandardCursorType) info.type);
                return true;
            }
        }
    }

    return false;
}

ScriptCreatedComponentWrapper::ScriptComponent* ScriptCreatedComponentWrapper::getParentOf (ScriptComponent* sc)
{
    // The parent is found by name through the parentComponent property, not through the JUCE
    // hierarchy. An empty name ends the climb.
    auto* content = sc != nullptr ? sc->getParentContent() : nullptr;
    const auto parentName = sc != nullptr ? sc->getScriptObjectProperty (Properties::parentComponent).toString() : juce::String();

    if (content == nullptr || parentName.isEmpty())
        return nullptr;

    return content->getComponentById (juce::Identifier (parentName));
}

bool ScriptCreatedComponentWrapper::refreshComplexDataForProperty (int propertyIndex)
{
    auto* c = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (getScriptComponent());

    if (c == nullptr)
        return false;

    // Two properties decide which data is shown, the processor and the data index. A change of
    // either fetches the data again, and true tells the caller that the property is dealt with.
    if (propertyIndex != Properties::processorId && propertyIndex != c->getDataIndexProperty())
        return false;

    refreshComplexData();
    return true;
}

//==============================================================================
juce::Point<int> ScriptCreatedComponentWrapper::getPopupPosition (juce::Rectangle<int>)
{
    // The control's area is ignored, so placePopup is asked for the origin of the popup's parent.
    return {};
}

void ScriptCreatedComponentWrapper::refreshComplexData()
{
    auto* c = dynamic_cast<ScriptingApi::Content::ComplexDataScriptComponent*> (getScriptComponent());

    if (auto* editor = dynamic_cast<ComplexDataUIBase::EditorBase*> (getComponent()); c != nullptr && editor != nullptr)
    {
        // Editors keep what they show when given none; so does the reference that keeps it.
        if (auto data = ScriptingApi::Content::ComplexDataScriptComponent::ShownData::fetch (c))
        {
            // The editor switches to the new data before hold replaces the old reference, so the
            // old data is kept until the editor has let go of it.
            editor->setComplexDataUIBase (data.get());
            shownData.hold (c, std::move (data));
        }
    }
}

void ScriptCreatedComponentWrapper::sourceHasChanged (ComplexDataUIBase*, ComplexDataUIBase*)
{
    // Neither source is looked at: the data is fetched anew when the posted call runs, so it is
    // the one current at that time.
    juce::WeakReference<ScriptCreatedComponentWrapper> safeThis (this);

    juce::MessageManager::callAsync ([safeThis]()
    {
        if (auto* w = safeThis.get())
            w->refreshComplexData();
    });
}

//==============================================================================
void ScriptCreatedComponentWrapper::zLevelChanged (int newLevel)
{
    // The script sets the level on its own thread.
    asyncTarget.callAsync ([newLevel] (ScriptCreatedComponentWrapper& w)
    {
        auto* c = w.realComponent.get();

        if (c == nullptr)
            return;

        // Level 3 holds the control above its siblings, while 2 and 0 move it once. Other values
        // change just the flag, so going from 3 to 1 ends the always-on-top state and asks for no
        // move. toFront gets false so that raising the control does not take the keyboard focus.
        c->setAlwaysOnTop (newLevel == 3);

        if (newLevel == 2)
            c->toFront (false);
        else if (newLevel == 0)
            c->toBack();
    });
}

void ScriptCreatedComponentWrapper::wantsToLoseFocus()
{
    // The script asks on its own thread; the focus is the message thread's.
    asyncTarget.callAsync ([] (ScriptCreatedComponentWrapper& w)
    {
        // unfocusAllComponents acts on the whole application, so it is limited to the case where
        // this control holds the focus.
        if (w.hadFocus)
            juce::Component::unfocusAllComponents();
    });
}

void ScriptCreatedComponentWrapper::wantsToGrabFocus()
{
    asyncTarget.callAsync ([] (ScriptCreatedComponentWrapper& w)
    {
        w.grabFocusForScript();
    });
}

void ScriptCreatedComponentWrapper::grabFocusForScript()
{
    if (auto* c = realComponent.get())
        c->grabKeyboardFocus();
}

bool ScriptCreatedComponentWrapper::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Returning false lets JUCE offer the key to other listeners and to the parent components.
    if (dataComponent == nullptr || ! dataComponent->hasLiveKeyboardCallback())
        return false;

    return dataComponent->handleKeyPress (key);
}

void ScriptCreatedComponentWrapper::globalFocusChanged (juce::Component* focusedComponent)
{
    // Just the control itself counts: when the focus moves into one of its child components, that
    // is reported as a loss. JUCE reports focus changes anywhere in the application, and the
    // comparison with hadFocus lets through those that concern this control.
    const bool nowFocused = realComponent != nullptr && focusedComponent == realComponent.get();

    if (nowFocused == hadFocus)
        return;

    hadFocus = nowFocused;

    if (dataComponent != nullptr)
        dataComponent->handleFocusChange (hadFocus);
}

//==============================================================================
void ScriptCreatedComponentWrapper::showPopup()
{
    if (realComponent == nullptr)
        return;

    // The popup goes into the content component that holds the control, found through the JUCE
    // hierarchy. A control that sits in none gets no popup.
    auto* contentComponent = realComponent->findParentComponentOfClass<ScriptContentComponent>();

    if (contentComponent == nullptr)
        return;

    // The old popup is destroyed before the new one is built, so the two do not exist together.
    popup = nullptr;
    popup = std::make_unique<ValuePopup> (*this);
    // The content component only shows the popup; the wrapper keeps the ownership.
    contentComponent->addAndMakeVisible (*popup);
    popup->setAlwaysOnTop (true);
    popup->toFront (false);
    // The popup's constructor has already run updateText, so a position that depends on the
    // popup's size can be worked out now.
    placePopup();
}

void ScriptCreatedComponentWrapper::placePopup()
{
    if (popup == nullptr || realComponent == nullptr)
        return;

    auto* contentComponent = popup->getParentComponent();

    if (contentComponent == nullptr)
        return;

    // The control's bounds are relative to its own parent, so they are converted from there into
    // the coordinates of the popup's parent.
    const auto area = contentComponent->getLocalArea (realComponent->getParentComponent(), realComponent->getBounds());
    auto corner = getPopupPosition (area).toFloat();
    // A component's transform is applied after its position, so the wanted corner is mapped back
    // first. For a popup scaled by 2, the corner 100, 40 becomes 50, 20 and shows at 100, 40.
    popup->getTransform().inverted().transformPoint (corner.x, corner.y);
    popup->setTopLeftPosition (corner.roundToInt());
}

void ScriptCreatedComponentWrapper::closePopupSoon()
{
    // Starting a timer that is already running begins the delay again, so repeated calls put the
    // closing off.
    popupCloser.startTimer (popupCloseDelayMs);
}

void ScriptCreatedComponentWrapper::ValuePopupHandler::timerCallback()
{
    // A JUCE timer repeats until it is stopped, and this one is to fire once per request.
    stopTimer();

    if (parent.realComponent == nullptr || parent.popup == nullptr)
        return;

    // The fade is started before the popup is deleted: JUCE's animator fades a snapshot of the
    // component, which can go on after the popup itself has gone.
    juce::Desktop::getInstance().getAnimator().fadeOut (parent.popup.get(), popupCloseDelayMs);

    if (auto* tile = parent.realComponent->findParentComponentOfClass<FloatingTile>())
        tile->removeChildComponent (parent.popup.get());

    parent.popup = nullptr;
}


//==============================================================================
namespace
{
    // The position in this array is the property index, so the order must follow the Index
    // enumeration.
    const juce::Identifier popupPropertyIds[] = { "fontName", "fontSize", "borderSize", "borderRadius", "margin",
                                                  "bgColour", "itemColour", "itemColour2", "textColour" };

}

ScriptCreatedComponentWrapper::ValuePopup::Properties::Properties (MainController* mc, const juce::var& data)
    : ControlledObject (mc)
{
    restoreFromObject (data);
}

void ScriptCreatedComponentWrapper::ValuePopup::Properties::restoreFromObject (const juce::var& object)
{
    // The values come first, because the font below is built from two of them.
    for (int i = 0; i < numProperties; ++i)
        values[i] = getPropertyWithDefault (object, i);

    const auto height = toFloat (values[fontSize]);

    // Without a main controller the font name cannot be looked up, and the regular Lato font is
    // used at the requested height.
    if (auto* mc = getMainController())
        font = mc->createFontByName (values[fontName].toString(), height).withHeight (height);
    else
        font = LatoFonts::getRegular (height);
}

juce::var ScriptCreatedComponentWrapper::ValuePopup::Properties::getDefaultValue (int index) const
{
    switch (index)
    {
        case fontName:      return "Default";
        case fontSize:      return 14;
        case borderSize:    return 2;
        case borderRadius:  return 2;
        case margin:        return 3;
        // Colours are ARGB and widened to 64 bits, as they do not fit a signed 32-bit integer.
        // With both fill colours equal by default, the gradient that paint draws looks plain; its
        // alpha of 0xAA, 170 of 255, lets the content show through.
        case bgColour:      return (juce::int64) 0xFFFFFFFF;
        case itemColour:    return (juce::int64) 0xAA222222;
        case itemColour2:   return (juce::int64) 0xAA222222;
        case textColour:    return (juce::int64) 0xFFFFFFFF;
        default:            return {};
    }
}

juce::Identifier ScriptCreatedComponentWrapper::ValuePopup::Properties::getDefaultPropertyId (int index) const
{
    // An index outside the enumeration gives the null identifier instead of reading past the
    // array.
    return juce::isPositiveAndBelow (index, (int) numProperties) ? popupPropertyIds[index] : juce::Identifier();
}

juce::Colour ScriptCreatedComponentWrapper::ValuePopup::Properties::getColour (Index index) const
{
    return ScriptCreatedComponentWrapper::getColourFrom (values[index]);
}

juce::Array<float> ScriptCreatedComponentWrapper::ValuePopup::Properties::getLayoutData() const
{
    // ValuePopup reads this by position: 0 is the corner radius, 1 the border width and 2 the
    // margin. The defaults give 2, 2 and 3.
    return { toFloat (values[borderRadius]), toFloat (values[borderSize]), toFloat (values[margin]) };
}

//==============================================================================
ScriptCreatedComponentWrapper::ValuePopup::ValuePopup (ScriptCreatedComponentWrapper& owner)
    : parent (owner)
{
    shadow = std::make_unique<juce::DropShadower> (juce::DropShadow (juce::Colours::black.withAlpha (0.4f), 5, {}));
    shadow->setOwner (this);
    // The text is set before the timer starts, so that the popup has its size when showPopup
    // places it.
    updateText();
    startTimer (refreshIntervalMs);
}

ScriptCreatedComponentWrapper::ValuePopup::~ValuePopup()
{
    // The shadower watches this component, so it is released while the component is still whole.
    stopTimer();
    shadow = nullptr;
}

ScriptCreatedComponentWrapper::ValuePopup::Properties* ScriptCreatedComponentWrapper::ValuePopup::getProperties() const
{
    // The style belongs to the content component, so popups of wrappers with the same host look
    // alike. Without a host there is none.
    return parent.host != nullptr ? parent.host->getValuePopupProperties() : nullptr;
}

ScriptingObjects::ScriptedLookAndFeel::CSSLaf* ScriptCreatedComponentWrapper::ValuePopup::getStyleSheetLookAndFeel() const
{
    using ScriptedLookAndFeel = ScriptingObjects::ScriptedLookAndFeel;
    // Looks at the control's look-and-feel itself first, then at the sheet inside one of scripted
    // functions. Null means that the popup is drawn from Properties.
    auto* c = parent.getComponent();

    if (c == nullptr)
        return nullptr;

    auto& laf = c->getLookAndFeel();

    if (auto* css = dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (&laf))
        return css;

    // A look-and-feel of scripted functions and a sheet draws what it has no function for
    // through its sheet, the popup too.
    if (auto* local = dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (&laf))
        return dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (local->getStyleSheetLookAndFeel());

    return nullptr;
}

void ScriptCreatedComponentWrapper::ValuePopup::updateText()
{
    const auto newText = parent.getPopupText();

    if (auto* css = getStyleSheetLookAndFeel())
    {
        // The sheet is asked on each call, even for unchanged text. An empty size from it hands
        // over to the plain drawing below.
        const auto size = css->getValuePopupSize (*parent.getComponent(), newText);

        if (size.getWidth() > 0 && size.getHeight() > 0)
        {
            // The sheet draws its own shadow, if any.
            shadow = nullptr;
            drawnBySheet = true;
            currentText = newText;
            setSize (size.getWidth(), size.getHeight());
            repaint();
            return;
        }
    }

    drawnBySheet = false;
    auto* style = getProperties();

    // Unchanged text keeps the size and the drawing, which saves a repaint.
    if (style == nullptr || newText == currentText)
        return;

    currentText = newText;

    // The margin counts in whole pixels.
    const auto m = (int) style->getLayoutData()[2];
    const auto& f = style->getFont();
    // Five extra pixels of width are added to the two margins. With the default style, a text 30
    // pixels wide gives 30 + 6 + 5 = 41 by 14 + 6 = 20.
    setSize (f.getStringWidth (currentText) + 2 * m + 5, (int) f.getHeight() + 2 * m);
    repaint();
}

void ScriptCreatedComponentWrapper::ValuePopup::paint (juce::Graphics& g)
{
    // When drawValuePopup returns false, painting goes on with the plain style below.
    if (drawnBySheet)
        if (auto* css = getStyleSheetLookAndFeel())
            if (css->drawValuePopup (g, *parent.getComponent(), *this, currentText))
                return;

    auto* style = getProperties();

    if (style == nullptr)
        return;

    const auto layout = style->getLayoutData();
    const auto radius = layout[0];
    const auto borderSize = layout[1];
    // A border is stroked half to each side of its outline, so the area shrinks by half the border
    // width. A border of 2 takes 1 pixel off each side and stays inside the bounds.
    const auto area = getLocalBounds().toFloat().reduced (borderSize * 0.5f);

    // The fill runs from itemColour at the top to itemColour2 at the bottom. bgColour, in spite of
    // its name, colours the border.
    g.setGradientFill (juce::ColourGradient (style->getColour (Properties::itemColour), 0.0f, 0.0f,
                                             style->getColour (Properties::itemColour2), 0.0f, (float) getHeight(), false));
    g.fillRoundedRectangle (area, radius);

    g.setColour (style->getColour (Properties::bgColour));
    g.drawRoundedRectangle (area, radius, borderSize);

    g.setFont (style->getFont());
    g.setColour (style->getColour (Properties::textColour));
    g.drawText (currentText, getLocalBounds(), juce::Justification::centred);
}

} // namespace orvo
