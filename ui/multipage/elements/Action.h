#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** A page element that does something instead of showing an input. It runs when its page is
    built, after the page is built, when the page is submitted or only when called, and only
    while the state value its ID names is true (or false, with SkipIfTrue).
*/
class Action  : public Dialog::PageBase
{
public:
    enum class EventTrigger : int
    {
        OnPageLoad = 0,
        OnPageLoadAsync,
        OnSubmit,
        OnCall
    };

    using ActionFunction = std::function<juce::Result (Dialog::PageBase*, const juce::var& globalState)>;

    Action (Dialog& rootDialog, int width, const juce::var& infoObject);
    ~Action() override;

    /** Short text for the log and the element's drawing. */
    virtual juce::String getDescription() const = 0;

    /** Told by perform() whether the action runs. */
    virtual void setActive (bool /*shouldBeActive*/) {}

    /** False for actions whose ID is where they store a result rather than a condition. */
    virtual bool usesStateCondition() const   { return true; }

    /** Runs the action now on the calling thread; the result is kept in lastResult. */
    void perform();

    void postInit() override;
    juce::Result checkGlobalState (const juce::var& globalState) override;
    void paint (juce::Graphics& g) override;

    EventTrigger getEventTrigger() const noexcept   { return eventTrigger; }
    juce::Result getLastResult() const   { return lastResult; }

    static juce::StringArray getEventTriggerNames()   { return { "OnPageLoad", "OnPageLoadAsync", "OnSubmit", "OnCall" }; }

protected:
    /** Converts the older CallOnNext / ManualAction form once, then reads EventTrigger. */
    void updateEventTrigger();

    /** The text with "$name" state values substituted. */
    juce::String evaluate (const juce::String& text) const;

    juce::Result lastResult { juce::Result::ok() };
    ActionFunction actionFunction;
    EventTrigger eventTrigger = EventTrigger::OnPageLoad;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (Action)
};

//==============================================================================
/** An action whose work is done at once; it takes no room on the page. */
class ImmediateAction  : public Action
{
public:
    ImmediateAction (Dialog& rootDialog, int width, const juce::var& infoObject);

    virtual juce::Result onAction() = 0;
};

//==============================================================================
/** Passes the page over in the direction of navigation, or, called, jumps to page Target. */
class Skip  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Skip"); return id; }

    using ImmediateAction::ImmediateAction;

    juce::String getDescription() const override   { return "skipPage()"; }
    juce::Result onAction() override;
};

/** Runs its Code in the state's script engine, or the native callback it binds. */
class JavascriptFunction  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("JavascriptFunction"); return id; }

    JavascriptFunction (Dialog& rootDialog, int width, const juce::var& infoObject);

    juce::String getDescription() const override   { return "function() {...}"; }
    bool usesStateCondition() const override   { return false; }
    juce::Result onAction() override;
};

/** Opens a web address, reveals a folder, or opens or starts a file with one argument. */
class Launch  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Launch"); return id; }

    Launch (Dialog& rootDialog, int width, const juce::var& infoObject);

    juce::String getDescription() const override;
    juce::Result onAction() override;

private:
    juce::String text, args;
};

/** Copies the clipboard text into the state value Target. */
class ClipboardLoader  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("ClipboardLoader"); return id; }

    using ImmediateAction::ImmediateAction;

    juce::String getDescription() const override;
    bool usesStateCondition() const override   { return false; }
    juce::Result onAction() override;
};

} // namespace orvo::multipage::factory
