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

private:
    void handleAsyncUpdate() override;

    //==============================================================================
    // Texts set on the audio thread. That thread copies a text into a free slot (a copy
    // only counts a reference up) and publishes the slot as the latest; the slot it replaces
    // is retired, and the message thread stores the latest text and empties the retired
    // slots, so no text is released on the audio thread. One audio thread renders a script
    // at a time. Only when every slot waits for the message thread does the audio thread
    // reuse a retired one, releasing its text there.
    enum SlotState : int { freeSlot, writingSlot, liveSlot, readingSlot, retiredWhileReadSlot, retiredSlot, clearingSlot };

    struct AudioTextSlot
    {
        juce::var text;
        juce::uint32 generation = 0;
        std::atomic<int> state { freeSlot };
    };

    static constexpr int numAudioTextSlots = 8;

    void handOverAudioText (const juce::var& text) noexcept;
    void retireAudioText (int index) noexcept;

    /** Message thread: stores the latest audio text unless a later set came, and empties
        the retired slots.
    */
    void storeAudioText();

    AudioTextSlot audioTexts[numAudioTextSlots];
    std::atomic<int> latestAudioText { -1 };

    // Counts every set; the audio text counts only while it is the latest.
    std::atomic<juce::uint32> textGeneration { 0 };
    juce::uint32 storedAudioGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptLabel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptLabel)
};

} // namespace ScriptingApi
} // namespace orvo
