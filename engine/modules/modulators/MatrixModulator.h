#pragma once

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulationReader.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "engine/processors/matrix/MatrixProperties.h"
#include "engine/processors/modulators/EnvelopeModulator.h"

#include <atomic>

namespace orvo
{

/** An envelope whose value is a target value moved, per voice, by the modulation-matrix
    connections of the first global modulator container that name it as their target.

    Each connection reads one source of the container (and optionally an auxiliary source
    that scales its intensity) and combines it with the target value in its mode. The
    connections are the "Connection" children of the container's "MatrixData" tree whose
    "TargetId" is this modulator's matrix target id.
*/
class MatrixModulator  : public EnvelopeModulator,
                         public GlobalModulatorContainer::SourceTableTarget,
                         public MatrixIds::Helpers::MatrixTarget,
                         private juce::ValueTree::Listener
{
public:
    enum Parameters
    {
        Value = EnvelopeModulator::numParameters,
        SmoothingTime,
        numMatrixParameters
    };

    /** The most connections one modulator follows; further ones are left out. */
    static constexpr int maxConnections = 32;

    //==============================================================================
    /** One connection: its tree, the fields the drag and the display read, and the two
        readers the audio thread runs.
    */
    struct Item  : private juce::ValueTree::Listener
    {
        Item (const juce::ValueTree& connection, juce::UndoManager* um);
        ~Item() override;

        juce::ValueTree data;
        float dragStartIntensity = 1.0f;
        juce::UndoManager* undoManager = nullptr;

        // Set on the thread that changes the tree; read by the knobs on the message thread
        // (and the source by the audio thread).
        std::atomic<int> sourceIndex { -1 };

        // A connection without a "Mode" scales, as the audio reads it.
        std::atomic<bool> scaleMode { true };
        std::atomic<float> intensity { 1.0f };

        // Read by the audio thread.
        std::atomic<int> mode { MatrixModulationReader::Scale };
        std::atomic<int> auxIndex { -1 };
        std::atomic<float> currentIntensity { 1.0f };
        std::atomic<float> auxIntensity { 0.0f };
        std::atomic<bool> inverted { false };

        MatrixModulationReader main { MatrixModulationReader::Role::Main };
        MatrixModulationReader aux { MatrixModulationReader::Role::Auxiliary };

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;
        void update (const juce::Identifier& id);

        JUCE_DECLARE_NON_COPYABLE (Item)
    };

    /** Answers the display of a slider bound to the "Value" attribute and drags the
        intensities of every connection at once.
    */
    struct QueryFunction  : public ModulationDisplayValue::QueryFunction
    {
        ModulationDisplayValue getDisplayValue (Processor* p, double value, juce::NormalisableRange<double> range) const override;
        bool applyIntensityDrag (Processor* p, bool start, double delta) override    { return handleModulationDrag (p, start, (float) delta); }

        /** Mouse-down stores the start intensities; later calls move every connection with a
            source from its start by delta x 0.333, within 0 (scale) or -1 and 1.
        */
        static bool handleModulationDrag (Processor* p, bool isDown, float delta);
    };

    //==============================================================================
    MatrixModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode);
    ~MatrixModulator() override;

    static juce::Identifier getClassType()                     { return "MatrixModulator"; }
    juce::Identifier getType() const override                  { return getClassType(); }
    juce::String getName() const override                      { return "Matrix Modulator"; }
    juce::String getDescription() const override               { return "A modulator that combines multiple global modulators with intensity modulation"; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    Processor* getChildProcessor (int) override                { return nullptr; }
    const Processor* getChildProcessor (int) const override    { return nullptr; }

    //==============================================================================
    /** The target id the matrix connections name: the custom id, else the processor id. */
    juce::String getMatrixTargetId() const override;
    void setCustomTargetId (const juce::String& newId);

    /** A new query object for the "Value" attribute, null for every other index. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int attributeIndex) const override;

    /** The display record of a slider at the value: the range every connection can reach. */
    ModulationDisplayValue buildDisplayValue (double value, juce::NormalisableRange<double> range) const;

    const juce::OwnedArray<Item>& getItems() const noexcept    { return items; }

    /** Finds the container and follows its connections; message thread. */
    void connectToContainer();

    void setSourceTable (const GlobalModulatorContainer::SourceTable& newTable) override;
    const GlobalModulatorContainer::SourceTable& getSourceTable() const noexcept   { return table; }

    /** Takes the container's range properties of this target when the changed target id
        is empty or this one's: a pitch target becomes unipolar, a pan target bipolar, both
        at full intensity. Message thread.
    */
    void applyTargetProperties (const juce::String& changedTargetId);

    /** The range properties of this target, and whether the container had any. */
    const MatrixIds::Helpers::RangeData& getTargetRange() const noexcept   { return targetRange; }
    bool hasTargetRange() const noexcept                                   { return targetRangeFound; }

    //==============================================================================
    ModulatorState* createState (int voiceIndex) const override;
    void handleEvent (const OrvoEvent& e) override;
    bool isPlaying (int voiceIndex) const override;
    void reset (int voiceIndex) override;
    float startVoice (int voiceIndex) override;
    void stopVoice (int voiceIndex) override;

    /** The target value moved by every connection, for the current voice. Audio thread. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

protected:
    void applyAttribute (int index, float newValue) override;

private:
    class State;

    State* getState (int voiceIndex) const noexcept;

    /** Follows the container's connections to this target again. */
    void rebuildItems();

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override         { rebuildItems(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override  { rebuildItems(); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override;

    juce::WeakReference<Processor> container;
    juce::ValueTree matrixData;
    GlobalModulatorContainer::SourceTable table;
    juce::OwnedArray<Item> items;

    /** Held by rebuildItems() while it swaps the list and by the knobs' readers on the message
        thread while they walk it: the old list is deleted only once no reader is inside. Taken
        after the audio lock, never before it; the audio thread reads under the audio lock.
    */
    mutable juce::CriticalSection itemsReadLock;

    MatrixIds::Helpers::RangeData targetRange;
    bool targetRangeFound = false;

    /** The target's output range and gamma as the audio thread maps the values with them;
        changed under the audio lock.
    */
    juce::Range<float> outputRange { 0.0f, 1.0f };
    float outputGamma = 1.0f;
    bool mapsToOutputRange = false;
    bool isUpdatingProperties = false;

    juce::String customTargetId;
    float value = 1.0f;
    float smoothingTime = 50.0f;
    int smoothingLength = 0;

    juce::HeapBlock<float> modulationValues, intensityValues;
    int workBufferSize = 0;
    OrvoEvent pendingNoteOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixModulator)
};

} // namespace orvo
