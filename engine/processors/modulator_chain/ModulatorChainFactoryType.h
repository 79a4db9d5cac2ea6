#pragma once

#include "engine/processors/modulators/EnvelopeModulatorFactoryType.h"
#include "engine/processors/modulators/TimeVariantModulatorFactoryType.h"
#include "engine/processors/modulators/VoiceStartModulatorFactoryType.h"

namespace orvo
{

/** The factory type of a modulator chain: the voice-start, time-variant and envelope type
    tables merged into one list, offered in a menu with one sub-menu per kind.

    Every ordinary ModulatorChain owns one, made for its voice count, mode and owner.
*/
class ModulatorChainFactoryType  : public FactoryType
{
public:
    ModulatorChainFactoryType (int numVoices, int mode, Processor* ownerProcessor);
    ~ModulatorChainFactoryType() override;

    /** Fills the "VoiceStart", "TimeVariant" and "Envelopes" sub-menus with consecutive item
        numbers from startIndex; returns the number after the last item.
    */
    int addTypesToMenu (juce::PopupMenu& menu, int startIndex) const override;

    /** Creates the type at the index of the combined list through the first kind's factory
        that knows it; null for an unknown index.
    */
    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override;

    /** Puts the constrainer in force here (owning it when asked) and, not owned, in the
        voice-start, envelope and time-variant factories, so their sub-menus and creations
        refuse what it refuses.
    */
    void setConstrainer (Constrainer* newConstrainer, bool ownConstrainer = true) override;

    const juce::Array<TypeEntry>& listTypes() const override    { return typeList; }

private:
    VoiceStartModulatorFactoryType voiceStartFactory;
    TimeVariantModulatorFactoryType timeVariantFactory;
    EnvelopeModulatorFactoryType envelopeFactory;
    juce::Array<TypeEntry> typeList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorChainFactoryType)
};

} // namespace orvo
