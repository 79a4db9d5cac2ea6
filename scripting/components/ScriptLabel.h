#pragma once

#include "scripting/components/ScriptComponent.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** The text field that an interface script creates with "addLabel". Its value is its text
    (the value and "text" are one), and only texts are taken as values; it can be editable,
    multi-line and send its value on every key stroke. Not saved in presets by default.
*/
class Content::ScriptLabel  : public Content::ScriptComponent
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptLabel>;

    /** The type's own properties, after the common ones. */
    enum LabelProperties
    {
        FontName = numCommonProperties,
        FontSize,
        FontStyle,
        Alignment,
        Editable,
        Multiline,
        UpdateEachKey,
        numProperties
    };

    ScriptLabel (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& name, int x, int y, int width, int height);
    ~ScriptLabel() override;

    juce::Identifier getObjectName() const override             { return getStaticObjectName(); }
    static juce::Identifier getStaticObjectName()               { return "ScriptLabel"; }

    //==============================================================================
    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;
    juce::StringArray getOptionsForProperty (const juce::Identifier& id) const override;
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) override;
    void resetValueToDefault() override;
    void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true) override;
    bool isClickable() const override;
    void handleDefaultDeactivatedProperties() override;

    /** The text; any thread, like every value. On the audio thread a text set there is read
        back from its hand-over slot, without a lock.
    */
    juce::var getValue() const override;

    /** A text becomes the "text" property and queues the screen update; other values are
        ignored. On the audio thread (a MIDI callback) the text is only handed over: the
        property tree is the other threads', so the message thread stores it with the update.
    */
    void setValue (const juce::var& newValue) override;

    //==============================================================================
    /** During onInit: stores "editable". Later calls change nothing. */
    void setEditable (bool shouldBeEditable);

    /** "alignment" as a justification; a name outside the list gives centred. */
    juce::Justification getJustification() const;

protected:
    /** The text reads back as getValue() does: on the audio thread the one just handed over. */
    juce::var getScriptObjectPropertyForScript (int index) const override;

    /** The text has its own hand-over from the audio thread (see setValue()). */
    bool takesPropertyOnAudioThread (int index) const override     { return index == Properties::text; }

private:
    void handleAsyncUpdate() override;

    //==============================================================================
    // Texts set on the audio thread. That thread copies a text into a free slot (a copy
    // only counts a reference up) and publishes the slot as the latest; the slot it replaces
    // is retired, and the message thread stores the latest text and empties the retired
    // slots, so no text is released on the audio thread. One audio thread renders a script
    // at a time. When every slot waits for the message thread, the audio thread copies the
    // text's characters into a buffer of its own instead (a sequence count tells the message
    // thread's read from a torn one): no slot is reused, so nothing is released there.
    enum SlotState : int { freeSlot, writingSlot, liveSlot, readingSlot, retiredWhileReadSlot, retiredSlot, clearingSlot };

    struct AudioTextSlot
    {
        juce::var text;
        juce::uint32 generation = 0;
        std::atomic<int> state { freeSlot };
    };

    static constexpr int numAudioTextSlots = 8;

    static constexpr int audioTextBufferSize = 512;

    void handOverAudioText (const juce::var& text) noexcept;
    void copyAudioTextIntoBuffer (const juce::var& text) noexcept;

    /** Message thread: the text in the buffer, when it is whole and the latest set. */
    bool readAudioTextBuffer (juce::String& text, juce::uint32& generation) const;
    void retireAudioText (int index) noexcept;

    /** Message thread: stores the latest audio text unless a later set came, and empties
        the retired slots.
    */
    void storeAudioText();

    AudioTextSlot audioTexts[numAudioTextSlots];

    // The buffer's text: odd sequence counts while the audio thread writes it.
    std::atomic<char> audioTextBuffer[audioTextBufferSize] {};
    std::atomic<int> audioTextBufferLength { 0 };
    std::atomic<juce::uint32> audioTextBufferGeneration { 0 };
    std::atomic<juce::uint32> audioTextBufferSequence { 0 };

    // The audio thread's own copy of the buffer's text, to read back: written in place, and
    // only while no script value shares it. Touched on the audio thread alone.
    juce::String audioReadBackText;
    juce::uint32 audioReadBackGeneration = 0;
    std::atomic<int> latestAudioText { -1 };

    // Counts every set; the audio text counts only while it is the latest.
    std::atomic<juce::uint32> textGeneration { 0 };
    juce::uint32 storedAudioGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptLabel)
};

} // namespace ScriptingApi
} // namespace orvo
