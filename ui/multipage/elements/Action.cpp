#include "ui/multipage/elements/Action.h"

#include "engine/foundation/variant/IntFromVar.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/css/CSSRootComponent.h"

namespace orvo::multipage::factory
{

namespace
{
    const juce::Identifier callOnNext ("CallOnNext"), manualAction ("ManualAction");
}

Action::Action (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    if (auto* obj = infoObject.getDynamicObject())
        if (! obj->hasProperty (PropertyId::EventTrigger))
            obj->setProperty (PropertyId::EventTrigger, "OnPageLoad");
}

Action::~Action() = default;

void Action::updateEventTrigger()
{
    if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && obj->hasProperty (callOnNext))
    {
        if ((bool) obj->getProperty (manualAction))
            eventTrigger = EventTrigger::OnCall;
        else if ((bool) obj->getProperty (callOnNext))
            eventTrigger = EventTrigger::OnSubmit;
        else
            eventTrigger = EventTrigger::OnPageLoad;

        obj->removeProperty (callOnNext);
        obj->removeProperty (manualAction);
        obj->setProperty (PropertyId::EventTrigger, getEventTriggerNames()[(int) eventTrigger]);
        return;
    }

    const auto index = getEventTriggerNames().indexOf (infoObject[PropertyId::EventTrigger].toString());
    eventTrigger = index < 0 ? EventTrigger::OnPageLoad : (EventTrigger) index;
}

juce::String Action::evaluate (const juce::String& text) const
{
    if (auto* s = rootDialog.getState())
        return MarkdownText::resolveStateVariables (text, *s);

    return text;
}

void Action::perform()
{
    auto active = true;

    if (eventTrigger != EventTrigger::OnCall && usesStateCondition() && ! id.isNull())
        active = (bool) stateObject.getProperty (id, true) != (bool) infoObject[PropertyId::SkipIfTrue];

    setActive (active);

    auto* s = rootDialog.getState();

    if (! active)
    {
        if (s != nullptr)
            s->logMessage (MessageType::ActionEvent, "Skip deactivated action: " + getDescription());

        return;
    }

    juce::var globalState;

    if (auto* d = findParentDialog(); d != nullptr && d->getState() != nullptr)
        globalState = d->getState()->getGlobalState();

    if (s != nullptr)
        s->logMessage (MessageType::ActionEvent, "Perform " + getDescription());

    if (actionFunction)
        lastResult = actionFunction (this, globalState);
}

void Action::postInit()
{
    updateEventTrigger();
    init();

    if (eventTrigger == EventTrigger::OnPageLoad)
    {
        perform();
    }
    else if (eventTrigger == EventTrigger::OnPageLoadAsync)
    {
        juce::WeakReference<Action> safeThis (this);

        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* a = safeThis.get())
                a->perform();
        });
    }
}

juce::Result Action::checkGlobalState (const juce::var&)
{
    if (eventTrigger == EventTrigger::OnSubmit)
        perform();

    return lastResult;
}

void Action::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);

    if (area.isEmpty())
        return;

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRoundedRectangle (area, 5.0f);

    const auto text = id.isNull() ? getDescription()
                                  : "if (" + id.toString() + ") { " + getDescription() + "; }";

    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText ("Action: " + text, area, juce::Justification::centred);
}

//==============================================================================
ImmediateAction::ImmediateAction (Dialog& d, int w, const juce::var& description)
    : Action (d, w, description)
{
    actionFunction = [] (Dialog::PageBase* p, const juce::var& globalState)
    {
        auto& a = *static_cast<ImmediateAction*> (p);

        if (a.getEventTrigger() != EventTrigger::OnCall && ! a.getId().isNull() && a.usesStateCondition()
            && (bool) globalState.getProperty (a.getId(), false) == (bool) a.getInfoObject()[PropertyId::SkipIfTrue])
        {
            if (auto* s = a.getRootDialog().getState())
                s->logMessage (MessageType::ActionEvent, "Skip because value is false");

            return juce::Result::ok();
        }

        return a.onAction();
    };

    setElementInlineStyle ("display:none;");
}

//==============================================================================
juce::Result Skip::onAction()
{
    const auto target = IntFromVar::clamped (infoObject.getProperty (PropertyId::Target, 0), 0);
    const auto forward = rootDialog.isNavigatingForward();
    juce::WeakReference<Dialog> safeDialog (&rootDialog);
    auto* s = rootDialog.getState();

    if (eventTrigger == EventTrigger::OnCall && target >= 1 && target <= rootDialog.getNumPages() && s != nullptr)
    {
        if ((bool) infoObject[PropertyId::CheckSubmit])
        {
            s->setCurrentPageIndex (target - 2);

            juce::MessageManager::callAsync ([safeDialog]
            {
                if (auto* d = safeDialog.get())
                    d->navigate (true);
            });
        }
        else
        {
            s->setCurrentPageIndex (target - 1);

            juce::MessageManager::callAsync ([safeDialog]
            {
                if (auto* d = safeDialog.get())
                    d->refreshCurrentPage();
            });
        }

        return juce::Result::ok();
    }

    juce::MessageManager::callAsync ([safeDialog, forward]
    {
        if (auto* d = safeDialog.get())
            d->navigate (forward);
    });

    return juce::Result::ok();
}

//==============================================================================
JavascriptFunction::JavascriptFunction (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description)
{
    if (auto* obj = infoObject.getDynamicObject())
        if (! obj->hasProperty (PropertyId::Code))
            obj->setProperty (PropertyId::Code, "// Enter the code here...");
}

juce::Result JavascriptFunction::onAction()
{
    auto* s = rootDialog.getState();

    if (s == nullptr)
        return juce::Result::ok();

    auto code = infoObject[PropertyId::Code].toString();

    if (code.startsWith ("{BIND::"))
    {
        const auto name = getBoundCallbackName (code);
        juce::var args[] = { id.toString(), s->getGlobalState() };
        s->callNativeFunction (name, juce::var::NativeFunctionArgs (juce::var (new juce::DynamicObject()), args, 2));
        return juce::Result::ok();
    }

    if (code.startsWith ("${"))
        code = s->loadText (code, true);

    return s->getJavascriptEngine().execute (code);
}

//==============================================================================
Launch::Launch (Dialog& d, int w, const juce::var& description)
    : ImmediateAction (d, w, description),
      text (description[PropertyId::Text].toString()),
      args (description[PropertyId::Args].toString())
{
}

juce::String Launch::getDescription() const
{
    return "launch(" + evaluate (text).quoted() + ")";
}

juce::Result Launch::onAction()
{
    const auto target = evaluate (text);
    const auto argument = evaluate (args).trim();

    if (juce::URL::isProbablyAWebsiteURL (target))
    {
        juce::URL (target).launchInDefaultBrowser();
        return juce::Result::ok();
    }

    if (! juce::File::isAbsolutePath (target))
        return juce::Result::ok();

    const juce::File f (target);

    if (! f.exists())
        return juce::Result::fail ("The file does not exist");

    if (f.isDirectory())
    {
        f.revealToUser();
    }
    else if (argument.isEmpty())
    {
        f.startAsProcess();
    }
    else
    {
        // Started on its own: the dialog neither waits for the process nor ends it.
        juce::ChildProcess process;
        process.start (juce::StringArray { f.getFullPathName(), argument }, 0);
    }

    return juce::Result::ok();
}

//==============================================================================
juce::String ClipboardLoader::getDescription() const
{
    return "loadClipboard(" + infoObject[PropertyId::Target].toString() + ")";
}

juce::Result ClipboardLoader::onAction()
{
    const auto target = infoObject[PropertyId::Target].toString();

    if (target.isEmpty())
        return juce::Result::ok();

    if (auto* s = rootDialog.getState())
        if (auto* obj = s->getGlobalState().getDynamicObject())
            obj->setProperty (target, juce::SystemClipboard::getTextFromClipboard());

    callRecursive<Dialog::PageBase> (&rootDialog, [&target] (Dialog::PageBase* p)
    {
        if (p->getId().toString() != target)
            return false;

        p->postInit();
        return true;
    });

    return juce::Result::ok();
}

} // namespace orvo::multipage::factory
