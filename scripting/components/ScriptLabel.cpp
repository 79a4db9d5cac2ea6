/*
 * Implements the scripted text label, whose value is its "text" property, and carries texts set on
 * the audio thread over to the property tree. Other threads write the tree directly; the audio
 * thread puts its text into one of a few slots, or into a character buffer when no slot is free,
 * and queues an update. handleAsyncUpdate() then stores that text and empties the slots no longer
 * needed. A shared counter, textGeneration, rises with each set, and a handed-over text counts
 * only while its own number is still the newest. Slots change hands solely through their atomic
 * state, so neither side waits for a lock.
 */
#include "scripting/components/ScriptLabel.h"

#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/api/ScriptValueConversion.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{

    using V = juce::var;

    namespace LabelIds
    {
        const juce::Identifier fontName ("fontName");
        const juce::Identifier fontSize ("fontSize");
        const juce::Identifier fontStyle ("fontStyle");
        const juce::Identifier alignment ("alignment");
        const juce::Identifier editable ("editable");
        const juce::Identifier multiline ("multiline");
        const juce::Identifier updateEachKey ("updateEachKey");
        const juce::Identifier value ("value");
    }

    // Unchecked cast, valid because the function using it is registered by ScriptLabel's own
    // constructor.
    Content::ScriptLabel& label (ApiClass* c)       { return *static_cast<Content::ScriptLabel*> (c); }
}

Content::ScriptLabel::ScriptLabel (ContentOwner* contentOwner, Content* parentContentContent, const juce::Identifier& componentName,
                                   int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    juce::ignoreUnused (width, height);

    // Same order as LabelProperties, starting with FontName at numCommonProperties; both lists
    // have to change together.
    for (const auto& id : { LabelIds::fontName, LabelIds::fontSize, LabelIds::fontStyle, LabelIds::alignment, LabelIds::editable,
                            LabelIds::multiline, LabelIds::updateEachKey })
        addPropertyId (id);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 128);
    setDefaultValue (Properties::height, 28);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (Properties::text, componentName.toString());
    setDefaultValue (Properties::bgColour, (juce::int64) 0);
    setDefaultValue (Properties::itemColour, (juce::int64) 0);
    // Colours are ARGB numbers kept as int64: as a 32-bit int, 0xffffffff would turn into -1.
    setDefaultValue (Properties::textColour, (juce::int64) 0xffffffff);
    setDefaultValue (FontStyle, "plain");
    setDefaultValue (FontSize, 13.0);
    setDefaultValue (FontName, "Arial");
    setDefaultValue (Alignment, "centred");
    setDefaultValue (Editable, true);
    setDefaultValue (Multiline, false);
    setDefaultValue (UpdateEachKey, false);

    handleDefaultDeactivatedProperties();
    applyStoredProperty (Properties::text, false);

    // Room for any text the buffer takes, so that the audio thread never grows it.
    audioReadBackText.preallocateBytes ((size_t) audioTextBufferSize + 1);

    // The base's value slot is never read: the text is the value.
    value = juce::var ("internal");

    addFunction1 ("setEditable", [] (ApiClass* c, V e) -> V { label (c).setEditable ((bool) e); return V::undefined(); });
}

Content::ScriptLabel::~ScriptLabel()
{
    // Weak references turn null here, before the members are destroyed.
    masterReference.clear();
}

//==============================================================================
juce::var Content::ScriptLabel::getValue() const
{
    if (isOnAudioThread())
    {
        // Only this thread publishes or retires slots, and the latest is never emptied.
        const auto index = latestAudioText.load();

        const auto generation = textGeneration.load();

        // A slot's text counts only while no later set came. If it has number 5 and another thread
        // then sets a text, the counter is 6 and the property tree below answers instead.
        if (index >= 0 && audioTexts[index].generation == generation)
            return audioTexts[index].text;

        if (audioTextBufferGeneration.load() == generation)
        {
            if (audioReadBackGeneration == generation)
                return audioReadBackText;

            // Too long for the buffer, or a script value still held the read-back copy: the
            // latest held text stands in until a slot frees.
            if (index >= 0)
                return audioTexts[index].text;
        }
    }

    // Other threads see an audio text here only after the message thread has stored it.
    return getScriptObjectProperty (getIdFor (Properties::text));
}

juce::var Content::ScriptLabel::getScriptObjectPropertyForScript (int index) const
{
    if (index == Properties::text)
        return getValue();

    return ScriptComponent::getScriptObjectPropertyForScript (index);
}

void Content::ScriptLabel::setValue (const juce::var& newValue)
{
    // Anything but a string is dropped before the counter or the update is touched, so it leaves
    // no trace.
    if (! newValue.isString())
        return;

    if (isOnAudioThread())
    {
        handOverAudioText (newValue);
    }
    else
    {
        setScriptObjectPropertyByIndex (Properties::text, newValue, false);

        // Counted after the store: an audio text handed over before it is not stored over it.
        textGeneration.fetch_add (1);
    }

    UpdateDispatcher::Listener::triggerAsyncUpdate();
}

void Content::ScriptLabel::handleAsyncUpdate()
{
    // Stored first, so that the base class updates with the new text already in the property.
    storeAudioText();
    ScriptComponent::handleAsyncUpdate();
}

void Content::ScriptLabel::handOverAudioText (const juce::var& text) noexcept
{
    int index = -1;

    // Claims the first free slot. If the message thread stays away, texts 1 to 8 fill slots 0 to
    // 7, with 0 to 6 retired and 7 live, and text 9 goes to the buffer.
    for (int i = 0; i < numAudioTextSlots && index < 0; ++i)
    {
        // Set anew on each pass, because a failed exchange overwrites it with the state it found.
        auto expected = (int) freeSlot;

        if (audioTexts[i].state.compare_exchange_strong (expected, writingSlot))
            index = i;
    }

    // Every slot holds a text the message thread has yet to release: reusing one would
    // release it here.
    if (index < 0)
    {
        copyAudioTextIntoBuffer (text);
        return;
    }

    auto& slot = audioTexts[index];
    // A free slot holds an empty value, so this assignment releases no earlier text on the audio
    // thread.
    slot.text = text;
    slot.generation = textGeneration.fetch_add (1) + 1;
    // Text and number must be complete before the slot goes live and is published as the latest;
    // the old slot is retired only after that, so the latest index never points at an emptied
    // slot.
    slot.state.store (liveSlot);

    if (const auto previous = latestAudioText.exchange (index); previous >= 0 && previous != index)
        retireAudioText (previous);
}

void Content::ScriptLabel::copyAudioTextIntoBuffer (const juce::var& text) noexcept
{
    // Shares the caller's string, which outlives this copy: nothing is allocated or released.
    const auto s = text.toString();
    const auto* utf8 = s.toRawUTF8();
    auto length = (int) s.getNumBytesAsUTF8();

    // A text too long for the buffer is cut at a character's start.
    if (length > audioTextBufferSize)
    {
        length = audioTextBufferSize;

        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 511
        // and 512, byte 512 is such a byte, so the length drops to 511 and the whole character is
        // left out.
        while (length > 0 && (((unsigned char) utf8[length]) & 0xc0) == 0x80)
            --length;
    }

    // Only the audio thread writes the count, so a relaxed load is enough. A count of 4 becomes 5
    // while the bytes change and 6 when they are complete; the fence keeps the bytes from becoming
    // visible ahead of the 5.
    const auto sequence = audioTextBufferSequence.load (std::memory_order_relaxed);
    audioTextBufferSequence.store (sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < length; ++i)
        audioTextBuffer[i].store (utf8[i], std::memory_order_relaxed);

    const auto generation = textGeneration.fetch_add (1) + 1;
    audioTextBufferLength.store (length, std::memory_order_relaxed);
    audioTextBufferGeneration.store (generation, std::memory_order_relaxed);
    audioTextBufferSequence.store (sequence + 2, std::memory_order_release);

    // Held by the label alone (a reference count of one can't rise meanwhile), the read-back
    // copy can change in place.
    if (length == (int) s.getNumBytesAsUTF8() && audioReadBackText.getReferenceCount() == 1)
    {
        auto* dest = audioReadBackText.getCharPointer().getAddress();
        memcpy (dest, utf8, (size_t) length);
        // The terminator fits even after 512 bytes, since the constructor reserved one byte more.
        dest[length] = 0;
        audioReadBackGeneration = generation;
    }
}

// Copies the buffer without stopping the writer and returns false if a write was under way or
// happened meanwhile. Whether the text is still the newest is for the caller to check by its
// generation.
bool Content::ScriptLabel::readAudioTextBuffer (juce::String& text, juce::uint32& generation) const
{
    const auto before = audioTextBufferSequence.load (std::memory_order_acquire);

    if ((before & 1) != 0)
        return false;

    char copy[audioTextBufferSize];
    // Limited because the loop below indexes with it before the copy is known to be consistent.
    const auto length = juce::jlimit (0, audioTextBufferSize, audioTextBufferLength.load (std::memory_order_relaxed));
    generation = audioTextBufferGeneration.load (std::memory_order_relaxed);

    for (int i = 0; i < length; ++i)
        copy[i] = audioTextBuffer[i].load (std::memory_order_relaxed);

    std::atomic_thread_fence (std::memory_order_acquire);

    // An unchanged count proves that no write overlapped the copy; only then is a string made from
    // it.
    if (audioTextBufferSequence.load (std::memory_order_relaxed) != before)
        return false;

    // The copy has no terminator, so the length has to be given.
    text = juce::String::fromUTF8 (copy, length);
    return true;
}

void Content::ScriptLabel::retireAudioText (int index) noexcept
{
    auto& state = audioTexts[index].state;

    // The message thread may move the slot between live and reading at the same time, so the
    // exchange repeats until it hits the current state. A slot being read is only marked, and its
    // reader finishes the retirement.
    for (;;)
    {
        auto current = state.load();
        const auto next = current == readingSlot ? retiredWhileReadSlot : retiredSlot;

        if (state.compare_exchange_weak (current, next))
            return;
    }
}

void Content::ScriptLabel::storeAudioText()
{
    // The buffer holds the newest text only if its number equals the counter; otherwise the latest
    // slot is tried.
    if (audioTextBufferGeneration.load() == textGeneration.load())
    {
        juce::String text;
        juce::uint32 generation = 0;

        if (! readAudioTextBuffer (text, generation))
        {
            // The audio thread is writing it: look again with the next update.
            UpdateDispatcher::Listener::triggerAsyncUpdate();
        }
        else if (generation == textGeneration.load() && generation != storedAudioGeneration)
        {
            storedAudioGeneration = generation;
            setScriptObjectPropertyByIndex (Properties::text, text, false);
        }
    }
    else if (const auto index = latestAudioText.load(); index >= 0)
    {
        auto& slot = audioTexts[index];
        auto expected = (int) liveSlot;

        // Fails if the slot was retired since its index was read. A newer text has then been
        // handed over, and its setValue() queues another update.
        if (slot.state.compare_exchange_strong (expected, readingSlot))
        {
            const auto text = slot.text;
            const auto generation = slot.generation;

            expected = readingSlot;

            // Fails if the audio thread retired the slot during the read. The slot then becomes
            // plainly retired, and the loop below empties it in this same call.
            if (! slot.state.compare_exchange_strong (expected, liveSlot))
                slot.state.store (retiredSlot);

            if (generation == textGeneration.load() && generation != storedAudioGeneration)
            {
                storedAudioGeneration = generation;
                setScriptObjectPropertyByIndex (Properties::text, text, false);
            }
        }
    }

    for (auto& slot : audioTexts)
    {
        auto expected = (int) retiredSlot;

        if (slot.state.compare_exchange_strong (expected, clearingSlot))
        {
            // The old text moves into a local before the slot is offered as free, since the audio
            // thread may fill it right away. The local then releases the text on this thread.
            juce::var released;
            released.swapWith (slot.text);
            slot.state.store (freeSlot);
        }
    }
}

void Content::ScriptLabel::setEditable (bool shouldBeEditable)
{
    if (getParentContent() != nullptr && getParentContent()->isComponentCreationAllowed())
        setScriptObjectPropertyByIndex (Editable, shouldBeEditable, false);
}

juce::Justification Content::ScriptLabel::getJustification() const
{
    return ScriptValueConversion::toJustification (getScriptObjectProperty (LabelIds::alignment).toString());
}

bool Content::ScriptLabel::isClickable() const
{
    return (bool) getScriptObjectProperty (LabelIds::editable) && (bool) getScriptObjectProperty (getIdFor (Properties::enabled));
}

//==============================================================================
juce::ValueTree Content::ScriptLabel::exportState() const
{
    auto v = ScriptComponent::exportState();
    // Saved under "value" through getValue(), the key restoreState() reads.
    v.setProperty (LabelIds::value, getValue(), nullptr);
    return v;
}

void Content::ScriptLabel::restoreState (const juce::ValueTree& v)
{
    // A state without "value" clears the text, because the fallback is an empty string; a stored
    // value that is not a string is ignored by setValue().
    setValue (v.getProperty (LabelIds::value, juce::String()));
}

juce::StringArray Content::ScriptLabel::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == LabelIds::fontName)
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };

        if (auto* mc = getMainControllerOf (*this))
            mc->getCustomFontNames (names);

        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    if (id == LabelIds::fontStyle)
    {
        // The styles offered are those of Arial, whichever "fontName" is set, plus the extra
        // "Password".
        auto styles = juce::Font ("Arial", 13.0f, juce::Font::plain).getAvailableStyles();
        styles.add ("Password");
        return styles;
    }

    if (id == LabelIds::alignment)
        return ScriptValueConversion::getJustificationNames();

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptLabel::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createLabelWrapper (*this, index);
}

void Content::ScriptLabel::resetValueToDefault()
{
    setValue (juce::String());
}

void Content::ScriptLabel::handleDefaultDeactivatedProperties()
{
    ScriptComponent::handleDefaultDeactivatedProperties();

    for (auto index : { Properties::defaultValue, Properties::min, Properties::max, Properties::automationID })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

void Content::ScriptLabel::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == getIdFor (Properties::text))
    {
        // Converted to a string first, so a number set as "text" is taken: 5 becomes "5", while
        // setValue (5) would be ignored.
        setValue (newValue.toString());

        // The audio thread leaves the tree to the message thread, which stores the text.
        if (isOnAudioThread())
            return;
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

} // namespace ScriptingApi
} // namespace orvo
