/*
 * Gives scripts access to the MIDI event being handled. The constructor registers every script
 * function as a lambda without captures; the macro-made ones reach the event through readView() or
 * writable(), which raise an error when the pointer they need is null, while some others do
 * nothing or answer a default. The set and clear calls around each callback decide which pointers
 * are valid, so no event may be kept here beyond its callback. One id per note number does survive
 * between callbacks, linking an artificial note-on to its later note-off.
 */
#include "scripting/api/Message.h"

#include "engine/main_controller/MainController.h"
#include "scripting/api/ScriptingMessageHolder.h"
#include "language/interpreter/tree/VarTypeTags.h"

#include <cmath>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using E = OrvoEvent::Type;

    // The cast is unchecked: it relies on these lambdas being registered by Message's own
    // constructor alone.
    Message& msg (ApiClass* a)      { return *static_cast<Message*> (a); }

    const OrvoEvent& readView (ApiClass* a, const char* method)
    {
        if (auto* e = msg (a).getCurrentEventReadOnly())
            return *e;

        Message::throwOutsideCallback (method);
    }

    // Stricter than readView(): after setMessageReadOnly() the writable pointer is null, so a
    // setter raises the same error there as it does with no event at all.
    OrvoEvent& writable (ApiClass* a, const char* method)
    {
        if (auto* e = msg (a).getCurrentEvent())
            return *e;

        Message::throwOutsideCallback (method);
    }

    // A setter's number read from the value directly: juce::var's conversion is two calls into
    // JUCE for every event; other kinds convert as juce::var converts them.
    int toInt (const V& v) noexcept
    {
        const auto t = VarTypeTags::of (v);

        if (t == VarTypeTags::intTag)       return VarTypeTags::valueOf<int> (v);
        // Keeps the low 32 bits, so 4294967297 arrives as 1.
        if (t == VarTypeTags::int64Tag)     return (int) VarTypeTags::valueOf<juce::int64> (v);

        return (int) v;
    }

    // A script number as a timestamp delta: clamped while still a double, since converting
    // one beyond the int range wraps (or is undefined) and would land the event anywhere.
    int toTimeStampDelta (const V& v) noexcept
    {
        const auto d = (double) v;

        // NaN fails both comparisons in jlimit and would come through unchanged, and converting it
        // to int is undefined; it counts as no delay.
        if (std::isnan (d))
            return 0;

        constexpr auto limit = (double) OrvoEvent::maxTimeStamp;
        return (int) juce::jlimit (-limit, limit, d);
    }
}

// Each getter and setter names itself in the error it raises outside a MIDI callback.
#define ORVO_MESSAGE_GETTER(name, expression) \
    addFunction0 (#name, [] (ApiClass* a) -> V { const auto& e = readView (a, #name "()"); return expression; });

// The event is fetched before the statement runs, so outside a callback the error comes before the
// value is converted. The statement can use e and v; the name becomes both the script's function
// name and, with "()", the one in the error text.
#define ORVO_MESSAGE_SETTER(name, statement) \
    addFunction1 (#name, [] (ApiClass* a, V v) -> V { auto& e = writable (a, #name "()"); statement; return V::undefined(); });

// The 11 passed to the base equals the number of addConstant() calls below; adding or removing a
// constant means changing both.
Message::Message (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 11), engine (engineToUse)
{
    addConstant ("PITCH_BEND_CC", OrvoEvent::pitchBendControllerNumber);
    addConstant ("AFTERTOUC_CC", OrvoEvent::aftertouchControllerNumber);
    addConstant ("Empty ", (int) E::Empty);
    addConstant ("NoteOn", (int) E::NoteOn);
    addConstant ("NoteOff", (int) E::NoteOff);
    addConstant ("Controller", (int) E::Controller);
    addConstant ("PitchBend", (int) E::PitchBend);
    addConstant ("Aftertouch", (int) E::Aftertouch);
    addConstant ("AllNotesOff", (int) E::AllNotesOff);
    addConstant ("VolumeFade", (int) E::VolumeFade);
    addConstant ("PitchFade", (int) E::PitchFade);

    // Several names share one source: velocity and monophonic pressure both read getVelocity(),
    // and both aftertouch tests ask isAftertouch(). A program number is kept in the note number,
    // with -1 for other events. getControllerValue answers the wheel value for a pitch bend, the
    // controller value for controllers and aftertouch, and undefined for the rest.
    ORVO_MESSAGE_GETTER (getChannel, e.getChannel())
    ORVO_MESSAGE_GETTER (getCoarseDetune, e.getCoarseDetune())
    ORVO_MESSAGE_GETTER (getFineDetune, e.getFineDetune())
    ORVO_MESSAGE_GETTER (getGain, e.getGain())
    ORVO_MESSAGE_GETTER (getEventId, (int) e.getEventId())
    ORVO_MESSAGE_GETTER (getNoteNumber, e.getNoteNumber())
    ORVO_MESSAGE_GETTER (getVelocity, (int) e.getVelocity())
    ORVO_MESSAGE_GETTER (getMonophonicAftertouchPressure, (int) e.getVelocity())
    ORVO_MESSAGE_GETTER (getControllerNumber, e.getControllerNumber())
    ORVO_MESSAGE_GETTER (getControllerValue, e.isPitchBend() ? V (e.getPitchWheelValue())
                                                             : (e.isController() || e.isAftertouch()) ? V ((int) e.getControllerValue())
                                                                                                       : V::undefined())
    ORVO_MESSAGE_GETTER (getProgramChangeNumber, e.isProgramChange() ? e.getNoteNumber() : -1)
    ORVO_MESSAGE_GETTER (getStartOffset, e.getStartOffset())
    ORVO_MESSAGE_GETTER (getTimestamp, e.getTimeStamp())
    ORVO_MESSAGE_GETTER (getTransposeAmount, e.getTransposeAmount())
    ORVO_MESSAGE_GETTER (isMonophonicAfterTouch, e.isAftertouch())
    ORVO_MESSAGE_GETTER (isPolyAftertouch, e.isAftertouch())
    ORVO_MESSAGE_GETTER (isProgramChange, e.isProgramChange())

    addFunction0 ("getPolyAfterTouchNoteNumber", [] (ApiClass* a) -> V
    {
        // Uses writable(), as the pressure getter below does, so both raise the error in a
        // callback whose event is read-only, unlike the macro-made getters.
        return writable (a, "getPolyAfterTouchNoteNumber()").getNoteNumber();
    });

    addFunction0 ("getPolyAfterTouchPressureValue", [] (ApiClass* a) -> V
    {
        return (int) writable (a, "getPolyAfterTouchPressureValue()").getVelocity();
    });

    addFunction0 ("isArtificial", [] (ApiClass* a) -> V
    {
        // Answers false instead of raising an error when no event is current.
        auto* e = msg (a).getCurrentEventReadOnly();
        return e != nullptr && e->isArtificial();
    });

    // Velocity, controller value and monophonic pressure are all written by setControllerValue(),
    // so the last of these calls wins. setControllerNumber writes the number byte that notes use
    // as well. delayEvent adds to the timestamp, so repeated calls accumulate where the other
    // setters replace.
    ORVO_MESSAGE_SETTER (setChannel, e.setChannel (toInt (v)))
    ORVO_MESSAGE_SETTER (setCoarseDetune, e.setCoarseDetune (toInt (v)))
    ORVO_MESSAGE_SETTER (setFineDetune, e.setFineDetune (toInt (v)))
    ORVO_MESSAGE_SETTER (setGain, e.setGain (toInt (v)))
    ORVO_MESSAGE_SETTER (setControllerNumber, e.setNumberByte (toInt (v)))
    ORVO_MESSAGE_SETTER (setControllerValue, e.setControllerValue (toInt (v)))
    ORVO_MESSAGE_SETTER (setMonophonicAfterTouchPressure, e.setControllerValue (toInt (v)))
    ORVO_MESSAGE_SETTER (setVelocity, e.setControllerValue (toInt (v)))
    ORVO_MESSAGE_SETTER (setNoteNumber, e.setNoteNumber (toInt (v)))
    ORVO_MESSAGE_SETTER (setStartOffset, e.setStartOffset (toInt (v)))
    ORVO_MESSAGE_SETTER (setTransposeAmount, e.setTransposeAmount (toInt (v)))
    ORVO_MESSAGE_SETTER (delayEvent, e.addToTimeStamp (toTimeStampDelta (v)))

    addFunction2 ("setPolyAfterTouchNoteNumberAndPressureValue", [] (ApiClass* a, V note, V amount) -> V
    {
        if (auto* e = msg (a).getCurrentEvent())
        {
            // Other event types are left unchanged without an error, since these two bytes would
            // otherwise overwrite a note's key and velocity.
            if (e->isAftertouch())
            {
                e->setNumberByte ((int) note);
                e->setControllerValue ((int) amount);
            }
        }

        return V::undefined();
    });

    addFunction1 ("ignoreEvent", [] (ApiClass* a, V v) -> V { msg (a).ignoreEvent ((bool) v); return V::undefined(); });
    addFunction0 ("makeArtificial", [] (ApiClass* a) -> V { return msg (a).makeArtificial (false); });
    addFunction0 ("makeArtificialOrLocal", [] (ApiClass* a) -> V { return msg (a).makeArtificial (true); });
    addFunction0 ("sendToMidiOut", [] (ApiClass* a) -> V { msg (a).sendToMidiOut(); return V::undefined(); });
    addFunction1 ("setAllNotesOffCallback", [] (ApiClass* a, V f) -> V { msg (a).setAllNotesOffCallback (f); return V::undefined(); });

    addFunction1 ("store", [] (ApiClass* a, V target) -> V
    {
        // A value that holds no object gives a null pointer, which dynamic_cast passes on, so any
        // target other than a message holder is ignored. The read-only view is enough here, so
        // storing works in read-only callbacks too.
        auto* holder = dynamic_cast<ScriptingObjects::ScriptingMessageHolder*> (target.getObject());

        if (holder != nullptr)
            if (auto* e = msg (a).getCurrentEventReadOnly())
                holder->setMessage (*e);

        return V::undefined();
    });
}

#undef ORVO_MESSAGE_GETTER
#undef ORVO_MESSAGE_SETTER

Message::~Message() = default;

juce::Identifier Message::getObjectName() const
{
    static const juce::Identifier id ("Message");
    return id;
}

void Message::throwOutsideCallback (const char* methodName)
{
    // The exception is a juce::String thrown by value, so a handler has to catch that type. For
    // getGain it reads "Call of getGain() outside of midi event callback".
    throw juce::String ("Call of ") + methodName + " outside of " + "midi event" + " callback";
}

// Answers a pointer into the array, so callers change the kept id through it and must test for
// null first: number 60 gives slot 60, number 128 gives null. The channel plays no part, so equal
// notes on two channels share a slot.
juce::int16* Message::findArtificialNoteOnId (const OrvoEvent& e) noexcept
{
    // The number byte of a note can hold any byte (a controller number set on it): only keys
    // have a slot.
    const auto number = e.getNoteNumber();
    return juce::isPositiveAndBelow (number, (int) artificialNoteOnIds.size()) ? &artificialNoteOnIds[(size_t) number] : nullptr;
}

void Message::ignoreEvent (bool shouldBeIgnored) noexcept
{
    if (currentEvent == nullptr)
        return;

    auto& e = *currentEvent;

    // Clearing the flag later does not bring back a note-on removed here. A note-off that
    // makeArtificial() has just matched does not qualify either, because its slot is already 0.
    if (shouldBeIgnored && e.isNoteOff() && e.isArtificial())
    {
        auto* storedId = findArtificialNoteOnId (e);

        // 0 marks an empty slot. Ids are kept as signed 16-bit values, so the cast back is needed:
        // id 40000 is stored as -25536 and would otherwise never compare equal.
        if (storedId != nullptr && *storedId != 0 && (juce::uint16) *storedId == e.getEventId())
        {
            if (auto* owner = getScriptProcessor())
                if (auto* mc = owner->getMainControllerForScripts())
                    mc->getEventIdHandler().popNoteOnFromEventId (e.getEventId());

            *storedId = 0;
        }
    }

    e.ignoreEvent (shouldBeIgnored);
}

int Message::makeArtificial (bool always) noexcept
{
    if (currentEvent == nullptr)
        return 0;

    auto& e = *currentEvent;

    // Leaves the slots untouched, so a second plain call on the same note-on does not register it
    // again.
    if (e.isArtificial() && ! always)
        return e.getEventId();

    e.setArtificial();

    auto* storedId = findArtificialNoteOnId (e);

    // Traced for key 60: a note-on given id 812 stores 812 in slot 60, the next note-off takes 812
    // and resets the slot to 0, and a further note-off finds 0 and is ignored. A second note-on
    // before the note-off replaces the kept id, so only the latest one is matched. Other event
    // types just get the artificial flag.
    if (e.isNoteOn())
    {
        if (auto* owner = getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                mc->getEventIdHandler().pushArtificialNoteOn (e);

        // Read after pushArtificialNoteOn(), which gives the event its new id; storing it earlier
        // would keep the old one. Without a main controller the event's existing id is kept.
        if (storedId != nullptr)
            *storedId = (juce::int16) e.getEventId();
    }
    else if (e.isNoteOff())
    {
        if (storedId == nullptr || *storedId == 0)
            e.ignoreEvent (true);
        else
            e.setEventId ((juce::uint16) *storedId);

        if (storedId != nullptr)
            *storedId = 0;
    }

    return e.getEventId();
}

void Message::sendToMidiOut()
{
    // Passing false lets an event that is already artificial go out under its present id.
    makeArtificial (false);

    if (currentEvent != nullptr)
        if (auto* owner = getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                mc->addMidiOutputEvent (*currentEvent);
}

bool Message::callAllNotesOffCallback()
{
    if (allNotesOffCallback == nullptr || getScriptProcessor() == nullptr)
        return false;

    // No arguments are passed, matching the 0 given to the holder in setAllNotesOffCallback(). The
    // true below means the call was made, not that the function succeeded.
    allNotesOffCallback->callSync (nullptr, 0);
    return true;
}

void Message::setAllNotesOffCallback (const juce::var& f)
{
    // Replaces any earlier function and allocates a new holder on every call.
    allNotesOffCallback = std::make_unique<WeakCallbackHolder> (getScriptProcessor(), engine.get(), f, 0);
    allNotesOffCallback->refreshFunction();
}

} // namespace ScriptingApi
} // namespace orvo
