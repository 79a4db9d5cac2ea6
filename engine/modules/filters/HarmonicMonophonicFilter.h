#pragma once

#include "engine/modules/filters/BaseHarmonicFilter.h"
#include "engine/processors/effects/MonophonicEffectProcessor.h"

namespace orvo
{

//==============================================================================
/** The monophonic harmonic filter: one harmonic peak bank on the summed signal, retuned to
    the note of every voice that starts. Its band gains crossfade like those of HarmonicFilter.
*/
class HarmonicMonophonicFilter  : public MonophonicEffectProcessor,
                                  public BaseHarmonicFilter
{
public:
    enum InternalChains { XFadeChain = 0, numInternalChains };

    static juce::Identifier getClassType()                  { return "HarmonicFilterMono"; }

    HarmonicMonophonicFilter (MainController* mc, const juce::String& id);
    ~HarmonicMonophonicFilter() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Harmonic Filter Monophonic"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }

    float getAttribute (int index) const override           { return getHarmonicAttribute (index); }
    void applyAttribute (int index, float newValue) override;

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Retunes the bank to the note of the voice that the owning generator starts. Audio thread. */
    void startVoiceInChains() override;

    /** Filters one sub-block. Audio thread. */
    void applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    HarmonicPeakBank& getBank() noexcept                    { return bank; }

private:
    HarmonicPeakBank bank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicMonophonicFilter)
};

} // namespace orvo
