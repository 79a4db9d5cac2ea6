/*
 * Gives scripts a set of functions around one held event, and lets the file objects turn MIDI
 * events into such holders and back. The constructor registers a function for each script call;
 * each receives the object it was called on and reaches the event through the small helpers above.
 * Getters read the event in place, while most setters edit a copy and store it back whole.
 * Controller numbers, controller values and types go through the class's own methods, because they
 * depend on the event's type or need a range check. The two calls that need memory, clone and
 * dump, first ask which thread they are on.
 */
#include "scripting/api/ScriptingMessageHolder.h"
#include "scripting/objects/ProcessorHandle.h"
#include "scripting/objects/ScriptFile.h"

#include <cmath>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;
    using E = OrvoEvent::Type;

    // The cast is unchecked: it relies on these functions being registered by the holder's own
    // constructor, so the object passed in is a holder.
    ScriptingMessageHolder& holder (ApiClass* a)    { return *static_cast<ScriptingMessageHolder*> (a); }
    const OrvoEvent& ev (ApiClass* a)               { return holder (a).getMessageCopy(); }

    // Runs f on a copy of the held event and stores the result through setMessage, since
    // getMessageCopy hands out a const reference that cannot be edited. The held event is replaced
    // once, after f has finished.
    template <typename F>
    void change (ApiClass* a, F&& f)
    {
        // Plain auto drops the reference and the const that ev returns, so this is a real copy.
        auto copy = ev (a);
        f (copy);
        holder (a).setMessage (copy);
    }

    // A script number as a timestamp: clamped while still a double, since converting one
    // beyond the int range wraps (or is undefined) and would land the event anywhere.
    int toTimeStamp (const V& v) noexcept
    {
        const auto d = (double) v;
        // NaN is tested first because it passes through jlimit unchanged, and converting it to int
        // is undefined. Otherwise the fraction is cut off after clamping: 12.7 gives 12, -5 gives
        // 0, and 1e12 gives maxTimeStamp.
        return std::isnan (d) ? 0 : (int) juce::jlimit (0.0, (double) OrvoEvent::maxTimeStamp, d);
    }
}

namespace
{
    // The file objects below this area read and write MIDI files as lists of these objects.
    const bool messageHoldersServeMidiFiles = []
    {
        ScriptFile::EventObjectConverter c;

        c.toObject = [] (ScriptEngineOwner* owner, const OrvoEvent& e) -> juce::var
        {
            // The var returned below takes a reference to the new holder, which is then deleted
            // when its last reference goes.
            auto* h = new ScriptingMessageHolder (owner);
            h->setMessage (e);
            return juce::var (h);
        };

        c.fromObject = [] (const juce::var& object, OrvoEvent& result) -> bool
        {
            // A var without an object yields null here, and so does an object of another class.
            // Both return false and leave result untouched, so the caller must check the return
            // value before using it.
            if (auto* h = dynamic_cast<ScriptingMessageHolder*> (object.getObject()))
            {
                result = h->getMessageCopy();
                return true;
            }

            return false;
        };

        ScriptFile::setEventObjectConverter (c);
        return true;
    }();
}

ScriptingMessageHolder::ScriptingMessageHolder (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    addFunction0 ("getChannel",        [] (ApiClass* a) -> V { return ev (a).getChannel(); });
    addFunction0 ("getCoarseDetune",   [] (ApiClass* a) -> V { return ev (a).getCoarseDetune(); });
    addFunction0 ("getFineDetune",     [] (ApiClass* a) -> V { return ev (a).getFineDetune(); });
    addFunction0 ("getGain",           [] (ApiClass* a) -> V { return ev (a).getGain(); });
    addFunction0 ("getEventId",        [] (ApiClass* a) -> V { return (int) ev (a).getEventId(); });
    addFunction0 ("getNoteNumber",     [] (ApiClass* a) -> V { return ev (a).getNoteNumber(); });
    addFunction0 ("getPolyAfterTouchNoteNumber", [] (ApiClass* a) -> V { return ev (a).getNoteNumber(); });
    addFunction0 ("getVelocity",       [] (ApiClass* a) -> V { return (int) ev (a).getVelocity(); });
    // The pressure getters read the same byte as getVelocity, just as the polyphonic aftertouch
    // note number is the ordinary note number. A change made with setVelocity therefore shows up
    // in them too.
    addFunction0 ("getMonophonicAftertouchPressure", [] (ApiClass* a) -> V { return (int) ev (a).getVelocity(); });
    addFunction0 ("getPolyAfterTouchPressureValue",  [] (ApiClass* a) -> V { return (int) ev (a).getVelocity(); });
    addFunction0 ("getControllerNumber", [] (ApiClass* a) -> V { return ev (a).getControllerNumber(); });
    addFunction0 ("getControllerValue",  [] (ApiClass* a) -> V { return holder (a).getControllerValue(); });
    addFunction0 ("getTimestamp",      [] (ApiClass* a) -> V { return ev (a).getTimeStamp(); });
    addFunction0 ("getTransposeAmount", [] (ApiClass* a) -> V { return ev (a).getTransposeAmount(); });
    addFunction0 ("getStartOffset",    [] (ApiClass* a) -> V { return ev (a).getStartOffset(); });

    // Pitch bend and aftertouch count as controllers here, matching setControllerNumber, where
    // they have the numbers 128 and 129.
    addFunction0 ("isController", [] (ApiClass* a) -> V
    {
        const auto t = ev (a).getType();
        return t == E::Controller || t == E::PitchBend || t == E::Aftertouch;
    });
    addFunction0 ("isMonophonicAfterTouch", [] (ApiClass* a) -> V { return ev (a).isAftertouch(); });
    addFunction0 ("isPolyAftertouch",       [] (ApiClass* a) -> V { return ev (a).isAftertouch(); });
    addFunction0 ("isNoteOff",              [] (ApiClass* a) -> V { return ev (a).isNoteOff(); });
    addFunction0 ("isNoteOn",               [] (ApiClass* a) -> V { return ev (a).isNoteOn(); });

    addFunction1 ("ignoreEvent", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.ignoreEvent ((bool) v); }); return V::undefined(); });
    addFunction1 ("setChannel",  [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setChannel ((int) v); }); return V::undefined(); });
    addFunction1 ("setCoarseDetune", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setCoarseDetune ((int) v); }); return V::undefined(); });
    addFunction1 ("setFineDetune",   [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setFineDetune ((int) v); }); return V::undefined(); });
    addFunction1 ("setGain",         [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setGain ((int) v); }); return V::undefined(); });
    addFunction1 ("setControllerNumber", [] (ApiClass* a, V v) -> V { holder (a).setControllerNumber ((int) v); return V::undefined(); });
    addFunction1 ("setControllerValue",  [] (ApiClass* a, V v) -> V { holder (a).setControllerValue ((int) v); return V::undefined(); });
    addFunction1 ("setVelocity", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setVelocity ((std::uint8_t) (int) v); }); return V::undefined(); });
    addFunction1 ("setMonophonicAfterTouchPressure", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setVelocity ((std::uint8_t) (int) v); }); return V::undefined(); });
    addFunction1 ("setNoteNumber", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setNoteNumber ((int) v); }); return V::undefined(); });
    addFunction2 ("setPolyAfterTouchNoteNumberAndPressureValue", [] (ApiClass* a, V n, V p) -> V
    {
        // Both bytes are set within one change, so the held event is stored once with the new
        // pair. The type stays as it is.
        change (a, [&] (OrvoEvent& e) { e.setNumberByte ((int) n); e.setVelocity ((std::uint8_t) (int) p); });
        return V::undefined();
    });
    addFunction1 ("setStartOffset", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setStartOffset ((int) v); }); return V::undefined(); });
    addFunction1 ("setTimestamp",   [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setTimeStamp (toTimeStamp (v)); }); return V::undefined(); });
    addFunction1 ("setTransposeAmount", [] (ApiClass* a, V v) -> V { change (a, [&] (OrvoEvent& e) { e.setTransposeAmount ((int) v); }); return V::undefined(); });
    addFunction1 ("setType", [] (ApiClass* a, V v) -> V { holder (a).setType ((int) v); return V::undefined(); });

    // A new holder needs memory: on the audio thread the call is refused and gives undefined.
    addFunction0 ("clone", [] (ApiClass* a) -> V
    {
        auto& h = holder (a);

        if (ProcessorHandle::isOnAudioThread (h.getScriptProcessor()))
        {
            // The report is a pointer to a literal, so refusing the call allocates nothing;
            // getLastErrorReport builds the String when it is asked for.
            h.lastErrorReport = "clone() is not available on the audio thread";
            return V::undefined();
        }

        // The clone belongs to the same script processor but has its own event, so later edits to
        // one do not reach the other. Its error report starts out empty.
        auto* copy = new ScriptingMessageHolder (h.getScriptProcessor());
        copy->setMessage (h.getMessageCopy());
        return V (copy);
    });

    // The text needs memory: in a callback on the audio thread the call is refused and gives
    // an empty text, which needs none.
    addFunction0 ("dump", [] (ApiClass* a) -> V
    {
        auto& h = holder (a);

        if (ProcessorHandle::isOnAudioThread (h.getScriptProcessor()))
        {
            h.lastErrorReport = "dump() is not available on the audio thread";
            return juce::String();
        }

        return h.getDumpText();
    });
}

juce::Identifier ScriptingMessageHolder::getObjectName() const
{
    // Built on the first call and copied afterwards, so the name is not looked up in JUCE's string
    // pool each time.
    static const juce::Identifier id ("MessageHolder");
    return id;
}

juce::String ScriptingMessageHolder::getDumpText() const
{
    juce::String s;
    s << "Type: " << e.getTypeAsString() << ", "
      << "Channel: " << e.getChannel() << ", ";

    // A pitch bend's number and value bytes together form one wheel position, so printing them
    // separately would mislead.
    if (e.isPitchBend())
        s << "Value: " << e.getPitchWheelValue() << ", ";
    else
        s << "Number: " << e.getNoteNumber() << ", "
          << "Value: " << (int) e.getVelocity() << ", "
          << "EventId: " << (int) e.getEventId() << ", ";

    s << "Timestamp: " << (int) e.getTimeStamp() << ", ";
    return s;
}

// The range of the result depends on the type: a centred pitch wheel reads 8192, whereas a plain
// controller gives its single value byte.
int ScriptingMessageHolder::getControllerValue() const noexcept
{
    return e.isPitchBend() ? e.getPitchWheelValue() : (int) e.getControllerValue();
}

// With 128 or 129 the type changes and the number byte is not written; with 7, say, the number
// byte becomes 7 and the type stays. Call this before setControllerValue, which picks the wheel or
// the value byte by the type it finds: 128 and then 8192 centres the wheel.
void ScriptingMessageHolder::setControllerNumber (int newNumber) noexcept
{
    if (newNumber == OrvoEvent::pitchBendControllerNumber)
        e.setType (E::PitchBend);
    else if (newNumber == OrvoEvent::aftertouchControllerNumber)
        e.setType (E::Aftertouch);
    else
        e.setNumberByte (newNumber);
}

void ScriptingMessageHolder::setControllerValue (int newValue) noexcept
{
    if (e.isPitchBend())
        e.setPitchWheelValue (newValue);
    else
        e.setControllerValue (newValue);
}

void ScriptingMessageHolder::setType (int newType) noexcept
{
    // The check is done on the int, before the cast, so that no value outside the enum's list
    // reaches the event: -1 and 14 are refused. ProgramChange has to remain the last type for this
    // bound to hold; a type added after it would be refused.
    if (newType < 0 || newType > (int) E::ProgramChange)
    {
        lastErrorReport = "Unknown Type: ";
        return;
    }

    e.setType ((E) newType);
}

} // namespace ScriptingObjects
} // namespace orvo
