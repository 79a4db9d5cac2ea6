#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <array>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "MidiList": one integer per MIDI number (128 slots), -1 meaning empty, with
    the count of the slots that are set. Scripts keep per-note state in it from their MIDI
    callbacks, and pass it to the sampler as a set of group indexes. Nothing here allocates
    except the Base64 texts.
*/
class MidiList  : public ConstScriptingObject
{
public:
    static constexpr int numSlots = 128;
    static constexpr int emptyValue = -1;

    /** The 128 values as bytes, each least significant first. */
    static constexpr int numBytes = numSlots * 4;

    explicit MidiList (ScriptEngineOwner* owner);
    ~MidiList() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    // Audio-thread safe: no allocation, no lock.

    /** Sets every slot; -1 empties the list, anything else fills it. */
    void fill (int valueToFill) noexcept;
    void clear() noexcept                               { fill (emptyValue); }

    /** The slot's value, -1 for an index outside 0..127. */
    int getValue (int index) const noexcept;

    /** Stores the value at 0..127 and keeps the count in step; other indexes are ignored. */
    void setValue (int index, int value) noexcept;

    /** Sets numToFill slots from startIndex (both clamped into the list) to the value. */
    void setRange (int startIndex, int numToFill, int value) noexcept;

    /** How many slots hold the value. */
    int getValueAmount (int valueToCheck) const noexcept;

    /** The first slot holding the value; -1 when none does or the list is empty. */
    int getIndex (int value) const noexcept;

    int getNumSetValues() const noexcept                { return numValues; }
    bool isEmpty() const noexcept                       { return numValues == 0; }

    //==============================================================================
    /** The 512 bytes in standard Base64 with padding (684 characters). */
    juce::String getBase64String() const;

    /** Decodes standard Base64 into the slots from the first byte (bytes past 512 are dropped)
        and recounts. A text that does not decode changes nothing.
    */
    void restoreFromBase64String (const juce::String& base64encodedValues);

    //==============================================================================
    int getNumChildElements() const override            { return numSlots; }
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

private:
    void recount() noexcept;

    std::array<int, numSlots> data;
    int numValues = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiList)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiList)
};

} // namespace ScriptingObjects
} // namespace orvo
