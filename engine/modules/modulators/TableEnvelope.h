#pragma once

#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

namespace orvo
{

class ModulatorChain;
class SampleLookupTable;

/** An envelope drawn as two tables: the attack table is read once over the attack time and
    its last value held while the key is held; the release table, scaled by the level at the
    note-off, is read over the release time and ends the voice.

    Two voice-start chains scale the attack and release times of each voice.
*/
class TableEnvelope  : public EnvelopeModulator,
                       public ProcessorWithStaticExternalData
{
public:
    enum Parameters
    {
        Attack = EnvelopeModulator::numParameters,
        Release,
        numTotalParameters
    };

    enum InternalChains
    {
        AttackTimeChain = 0,
        ReleaseTimeChain,
        numInternalChains
    };

    enum TableIndex
    {
        AttackTable = 0,
        ReleaseTable,
        numTables
    };

    /** The stages of a voice; a new voice is idle (4). */
    enum Stage
    {
        AttackStage = 0,
        SustainStage,
        ReleaseStage,
        IdleStage = 4
    };

    TableEnvelope (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode,
                   float attackMs = 20.0f, float releaseMs = 20.0f);
    ~TableEnvelope() override;

    static juce::Identifier getClassType()                     { return "TableEnvelope"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Table Envelope"; }
    juce::String getDescription() const override               { return "A Envelope that uses two Tables for the attack and release time."; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** 0 the attack-time chain, any other index the release-time chain. */
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override             { return numInternalChains; }
    int getNumOwnChains() const override                   { return numInternalChains; }

    /** 0 and 1 from the envelope base, 2 the attack time, 3 the release time, else -1. */
    float getAttribute (int parameterIndex) const override;
    float getDefaultValue (int parameterIndex) const override;

    ModulatorState* createState (int voiceIndex) const override;

    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;

    /** Audio thread. */
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;
    void handleEvent (const OrvoEvent& e) override;

    /** Audio thread: no allocation. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    /** Takes the replaced attack (0) or release (1) table and reads from it from now on. */
    void onDataObjectChanged (kurn::ExternalData::DataType t, int index) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int parameterIndex, float newValue) override;

private:
    class State;

    State* getState (int voiceIndex) const noexcept;
    void updateTables();

    std::unique_ptr<ModulatorChain> attackChain, releaseChain;
    SampleLookupTable* attackTable = nullptr;
    SampleLookupTable* releaseTable = nullptr;
    float attack = 20.0f, release = 20.0f;
    const float defaultAttack, defaultRelease;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableEnvelope)
};

} // namespace orvo
