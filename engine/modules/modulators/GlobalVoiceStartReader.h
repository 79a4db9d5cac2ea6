#pragma once

#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

namespace orvo
{

/** What the two voice-start modulators that read a global modulator container share: no
    attributes, a pending connection tried at each preparation, and the connection text saved
    beside the modulator's own state. Each reader says what it takes from its source at a
    note-on.
*/
class GlobalVoiceStartReader  : public VoiceStartModulator,
                                public GlobalModulator
{
public:
    GlobalVoiceStartReader (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode, SourceKind kind);
    ~GlobalVoiceStartReader() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    float getAttribute (int) const override                    { return 0.0f; }
    void applyAttribute (int, float) override                  {}

    /** Connects a pending source once the base is prepared. */
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

private:
    JUCE_DECLARE_NON_COPYABLE (GlobalVoiceStartReader)
};

} // namespace orvo
