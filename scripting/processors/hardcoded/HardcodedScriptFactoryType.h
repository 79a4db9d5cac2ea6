#pragma once

#include "engine/processors/chains/FactoryType.h"

namespace orvo
{

/** The module types of the MIDI processors whose callbacks are compiled code: legato, CC
    swapper, release trigger, CC to note, channel filter and setter, MIDI muter and the
    arpeggiator.

    The MIDI processor factory type lists them after its own four types and hands every index
    from 4 on to createProcessor() unchanged; registerHardcodedScriptTypes() installs it there.
*/
class HardcodedScriptFactoryType  : public FactoryType
{
public:
    /** The creation index of the first type: the MIDI processor factory's own types come first. */
    static constexpr int firstIndex = 4;

    explicit HardcodedScriptFactoryType (Processor* ownerProcessor);
    ~HardcodedScriptFactoryType() override;

    /** The processor of the creation index (4 to 11) with the owner's controller, the id and
        the owner as its owner synth; null for any other index or without an owner.
    */
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

    /** The type's position in the full MIDI processor list (its creation index), -1 when absent. */
    int indexOfType (const juce::Identifier& typeId) const override;

    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

private:
    juce::Array<TypeEntry> typeList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HardcodedScriptFactoryType)
};

/** Makes the MIDI processor factories list and create the hardcoded script processors. Call
    once at start-up, before the instrument is built; further calls change nothing.
*/
void registerHardcodedScriptTypes();

} // namespace orvo
