#pragma once

#include "engine/modules/filters/BaseHarmonicFilter.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"

#include <array>
#include <atomic>

namespace orvo
{

//==============================================================================
/** A voice effect with one harmonic peak bank per voice, tuned to the note of each voice at
    its start. The band gains crossfade between the left and the right slider pack by the
    "Crossfade" attribute, or by the X-Fade chain while it has modulators.
*/
class HarmonicFilter  : public VoiceEffectProcessor,
                        public BaseHarmonicFilter
{
public:
    enum InternalChains { XFadeChain = 0, numInternalChains };

    /** Banks for this many voices, plus one spare for a voice index beyond them. */
    static constexpr int maxVoices = 256;

    static juce::Identifier getClassType()                  { return "HarmonicFilter"; }

    HarmonicFilter (MainController* mc, const juce::String& id, int numVoices);
    ~HarmonicFilter() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Harmonic Filter"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }

    float getAttribute (int index) const override           { return getHarmonicAttribute (index); }
    void applyAttribute (int index, float newValue) override;

    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** Tunes the voice's bank to its note. Audio thread. */
    void startVoiceInChains (int voiceIndex, const OrvoEvent& e) override;

    /** Nothing: the filtering happens inside each voice. */
    void renderNextBlock (juce::AudioSampleBuffer&, int, int) override {}

    /** Filters one sub-block of the voice. Audio thread. */
    void applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** The bank of a voice; the spare one for an index outside the voices. */
    HarmonicPeakBank& getBank (int voiceIndex) noexcept;

private:
    int numFilterSets = 0;
    std::array<HarmonicPeakBank, maxVoices + 1> banks;
    std::atomic<int> mostRecentVoice { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarmonicFilter)
};

} // namespace orvo
