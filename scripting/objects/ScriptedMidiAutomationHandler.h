#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "MidiAutomationHandler" (Engine.createMidiAutomationHandler()): the MIDI
    controller assignments of the instrument as a list of plain objects, read and written as a
    whole (a user preset can store them), the learn popup's controller numbers and names, the
    exclusive and consume flags, and a script function told when the assignments change.

    All state lives in the main controller's automation handler. Its change messages reach
    this object on the message thread, whatever thread made the change (a controller learned
    on the audio thread too), and the call goes on to the script thread pool from there.
*/
class ScriptedMidiAutomationHandler  : public ConstScriptingObject,
                                       public SafeChangeListener
{
public:
    ScriptedMidiAutomationHandler (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptedMidiAutomationHandler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return handler.get() != nullptr; }

    //==============================================================================
    /** One object per assignment, in the handler's order, with every property of its stored
        "Controller" element.
    */
    juce::var getAutomationDataObject() const;

    /** Replaces every assignment by those of the list (one "Controller" element per entry,
        an entry that is no object giving one without properties; no array gives none).
    */
    void setAutomationDataFromObject (const juce::var& automationData);

    /** The controllers the learn popup offers: the integer value of each element. A value
        that is no array offers none.
    */
    void setControllerNumbersInPopup (const juce::var& numberArray);

    void setExclusiveMode (bool shouldBeExclusive);
    void setConsumeAutomatedControllers (bool shouldBeConsumed);

    /** The word the popup uses for a controller, then the names it shows (replacing the
        previous ones; a value that is no array gives none).
    */
    void setControllerNumberNames (const juce::String& ccName, const juce::var& nameArray);

    /** Installs the function that hears the assignment list after each change and calls it at
        once with the current list. A value that is no function changes nothing.
    */
    void setUpdateCallback (const juce::var& callback);

    /** Message thread: hands the current list to the update function. */
    void changeListenerCallback (SafeChangeBroadcaster* b) override;

    /** The soft reports made so far (the newest last, at most maxReports). */
    juce::StringArray getErrorReports() const;
    static constexpr int maxReports = 64;

private:
    void reportObjectError (const juce::String& message);

    using Holder = std::shared_ptr<WeakCallbackHolder>;
    Holder getUpdateCallback() const;

    juce::WeakReference<MidiControllerAutomationHandler> handler;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    // Written on the script thread, read by the message thread's change callback.
    mutable juce::CriticalSection callbackLock;
    Holder updateCallback;

    mutable juce::CriticalSection reportLock;
    juce::StringArray reports;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedMidiAutomationHandler)
};

} // namespace ScriptingObjects
} // namespace orvo
