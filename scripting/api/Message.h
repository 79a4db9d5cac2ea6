#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <array>
#include <memory>

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Message" object: the event that a MIDI callback is handling.

    The MIDI script processor points it at the event before each callback (setMessage(), or
    setMessageReadOnly() for callbacks that may not change it) and clears it afterwards. Getters
    and setters are single loads and stores on the audio thread; called while no event is
    current they raise "Call of <method> outside of midi event callback" instead of reading a
    null event.
*/
class Message  : public ConstScriptingObject
{
public:
    Message (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~Message() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    /** The engine the script's callbacks run in, while it exists. */
    OrvoJavascriptEngine* getEngine() const noexcept    { return engine.get(); }

    //==============================================================================
    /** The callback may read and change the event. Audio thread. */
    void setMessage (OrvoEvent& e) noexcept             { currentEvent = &e; constEvent = &e; }

    /** The callback may only read the event. Audio thread. */
    void setMessageReadOnly (const OrvoEvent& e) noexcept   { currentEvent = nullptr; constEvent = &e; }

    /** No event is current any more. */
    void clearMessage() noexcept                        { currentEvent = nullptr; constEvent = nullptr; }

    const OrvoEvent* getCurrentEventReadOnly() const noexcept   { return constEvent; }
    OrvoEvent* getCurrentEvent() const noexcept                 { return currentEvent; }

    //==============================================================================
    /** Sets or clears the ignored flag; ignoring the note-off of the artificial note whose id
        is stored for its note number first takes that note-on out of the event-id handler.
        Nothing without a current event. Audio thread.
    */
    void ignoreEvent (bool shouldBeIgnored) noexcept;

    /** Turns the current event into an artificial one and answers its id: a note-on gets a new
        id (kept per note number), a note-off the id kept for its note (an unmatched one is
        ignored). An already artificial event keeps its id unless always is set. 0 without a
        current event. Audio thread.
    */
    int makeArtificial (bool always) noexcept;

    /** makeArtificial(), then the event goes to the controller's MIDI output. */
    void sendToMidiOut();

    /** Calls the all-notes-off function synchronously; false when none is set. */
    bool callAllNotesOffCallback();

    void setAllNotesOffCallback (const juce::var& f);

    /** Raises the error for a getter or setter called while no event is current. */
    [[noreturn]] static void throwOutsideCallback (const char* methodName);

private:
    /** The id slot of the event's note number; none for a number above the keys. */
    juce::int16* findArtificialNoteOnId (const OrvoEvent& e) noexcept;

    OrvoEvent* currentEvent = nullptr;
    const OrvoEvent* constEvent = nullptr;

    std::array<juce::int16, 128> artificialNoteOnIds {};
    std::unique_ptr<WeakCallbackHolder> allNotesOffCallback;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Message)
};

} // namespace ScriptingApi
} // namespace orvo
