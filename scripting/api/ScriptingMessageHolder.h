#pragma once

#include "engine/foundation/events/OrvoEvent.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "MessageHolder": one copy of an event that a script keeps, edits and sends again
    outside the callback that delivered it. Every method reads or writes the held copy; nothing
    locks or allocates, so holders may be used in MIDI callbacks on the audio thread.
*/
class ScriptingMessageHolder  : public ConstScriptingObject
{
public:
    explicit ScriptingMessageHolder (ScriptEngineOwner* owner);

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    /** The held event as the debugger's value column shows it. */
    juce::String getDebugValue() const override         { return getDumpText(); }

    /** "Type: NoteOn, Channel: 1, Number: 64, Value: 100, EventId: 3, Timestamp: 0, ": a
        PitchBend gives its 14-bit wheel value and neither number nor event id. Allocates.
    */
    juce::String getDumpText() const;

    void setMessage (const OrvoEvent& newEvent) noexcept    { e = newEvent; }
    const OrvoEvent& getMessageCopy() const noexcept        { return e; }

    /** PitchBend: the 14-bit wheel value; every other type: the value byte. */
    int getControllerValue() const noexcept;

    /** 128 makes the event a PitchBend, 129 an Aftertouch; any other value is the number byte. */
    void setControllerNumber (int newNumber) noexcept;

    /** On a PitchBend the 14-bit wheel value, otherwise the value byte. */
    void setControllerValue (int newValue) noexcept;

    /** Stores a type of 0..13; any other value is reported ("Unknown Type: ") and changes nothing. */
    void setType (int newType) noexcept;

    /** The text of the last refused call, empty when none was refused. */
    juce::String getLastErrorReport() const     { return lastErrorReport != nullptr ? juce::String (lastErrorReport) : juce::String(); }

private:
    OrvoEvent e;
    const char* lastErrorReport = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingMessageHolder)
};

} // namespace ScriptingObjects
} // namespace orvo
