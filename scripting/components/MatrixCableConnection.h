#pragma once

#include "scripting/components/ScriptSliderMatrixConnection.h"

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** Drives a slider whose matrix target is no matrix modulator from the global cables of the
    matrix sources: each connection of the target adds or scales the slider's value by the
    value its source sends into its cable, and the result reaches the slider's control
    callback. It also answers the slider's modulation display queries.

    Cable values arrive on the thread that sends them (the container's rendering for global
    modulators); the target lists change on the thread that changes the connection tree,
    under the write side of a lock that value updates only try to read.
*/
class Content::ScriptSlider::MatrixCableConnection  : public MatrixConnectionBase
{
public:
    class Target;
    class QueryFunction;

    /** Number of samples of a target's display buffer. */
    static constexpr int displayBufferLength = 5513;

    /** The divisor of a block's length that gives the number of display samples per block. */
    static constexpr int displayDownsampling = 8;

    /** The longest stretch a voice-start display timer catches up at once, in seconds. */
    static constexpr double maxTimerCatchUp = 0.03;

    MatrixCableConnection (ScriptSlider& slider, const juce::ValueTree& matrixData, const juce::String& targetId);
    ~MatrixCableConnection() override;

    //==============================================================================
    /** The display buffer of the first target with that source, or none. */
    juce::ReferenceCountedObject* getSourceObject (int sourceIndex) const override;
    MatrixIds::Helpers::TargetData getTargetData (int sourceIndex) const override;

    //==============================================================================
    /** Computes the modulated value from the cables and calls the slider's control callback.
        Any thread, the audio thread included: it never waits for the target lists, it skips
        the update while another thread changes them.
    */
    void updateValue();

    /** The display record for a slider value and range (message thread). */
    ModulationDisplayValue getDisplayValue (double sliderValue, juce::NormalisableRange<double> range) const;

    /** The rows rebuilt from the targets after a mode change (under the write lock). */
    void rebuildModeLists();

    //==============================================================================
    /** The names of the sources, taken at construction. */
    const juce::StringArray& getSourceNames() const noexcept            { return sourceNames; }

    /** The targets in the order their connections came (not for the audio thread). */
    juce::Array<Target*> getTargets() const;
    int getNumScaleTargets() const noexcept                             { return scaleTargets.size(); }
    int getNumAddTargets() const noexcept                               { return addTargets.size(); }

    SpinReadWriteLock& getLock() noexcept                               { return lock; }
    MainController* getController() const noexcept                      { return const_cast<MainController*> (getMainController()); }

private:
    void connectionAdded (const juce::ValueTree& connection);
    void connectionRemoved (const juce::ValueTree& connection);
    bool matchesTarget (const juce::ValueTree& connection) const;
    bool hasValidSource (const juce::ValueTree& connection) const;

    mutable SpinReadWriteLock lock;
    juce::ReferenceCountedArray<Target> allTargets, scaleTargets, addTargets;
    juce::StringArray sourceNames;
    juce::NormalisableRange<double> sliderRange;
    bool sliderRangeValid = false;
    juce::WeakReference<Processor> scriptProcessor;
    valuetree::ChildListener childListener;
    valuetree::RecursivePropertyListener targetIdListener;     // "TargetId" and "SourceIndex"
    juce::Array<juce::var> cables;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MatrixCableConnection)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixCableConnection)
};

//==============================================================================
/** One connection of the target: listens to the cable of its source (and of an optional aux
    source) and keeps the connection's intensity, mode and inversion.
*/
class Content::ScriptSlider::MatrixCableConnection::Target  : public lattix::routing::GlobalRoutingManager::CableTargetBase,
                                                              public juce::ReferenceCountedObject,
                                                              public PooledUIUpdater::SimpleTimer
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Target>;

    class AuxTarget;

    Target (MatrixCableConnection& parent, const juce::ValueTree& connection);
    ~Target() override;

    juce::String getTargetId() const override                   { return "CableMatrix"; }

    /** Stores the cable value (inverted when asked) and updates the slider. Sending thread. */
    void sendValue (double normalisedValue) override;

    /** Writes the last voice-start display value into the display buffer (message thread). */
    void timerCallback() override;

    /** 1 without aux, else the aux's share of the intensity applied. Any thread. */
    double getAuxFactor() const noexcept;

    const juce::ValueTree& getConnection() const noexcept       { return connection; }
    SimpleRingBuffer* getRingBuffer() const noexcept            { return ringBuffer.get(); }
    MatrixCableConnection& getParent() const noexcept           { return parent; }

    int getSourceIndex() const noexcept                         { return sourceIndex.load(); }
    int getMode() const noexcept                                { return mode.load(); }
    double getIntensity() const noexcept                        { return intensity.load(); }
    double getValue() const noexcept                            { return value.load(); }
    bool isInverted() const noexcept                            { return inverted.load(); }
    bool isVoiceStartSource() const noexcept                    { return voiceStartSource.load(); }
    void setDisplayValue (double v) noexcept                    { displayValue.store (v); }
    AuxTarget* getAux() const noexcept                          { return aux.get(); }

private:
    void propertyChanged (const juce::Identifier& id, const juce::var& newValue);
    void attachToSource (const juce::String& sourceName);
    void detachFromCable();

    std::atomic<juce::uint32> lastTick { 0 };
    std::atomic<bool> voiceStartSource { false };
    std::atomic<double> displayValue { 0.0 };
    juce::ValueTree connection;
    juce::ReferenceCountedObjectPtr<AuxTarget> aux;
    SimpleRingBuffer::Ptr ringBuffer;
    MatrixCableConnection& parent;
    std::atomic<int> mode { 0 };
    std::atomic<double> intensity { 0.0 };
    std::atomic<double> value { 0.0 };
    std::atomic<bool> inverted { false };
    std::atomic<int> sourceIndex { -1 };
    lattix::routing::GlobalRoutingManager::SlotBase::Ptr cable;
    valuetree::PropertyListener propertyListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Target)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Target)
};

//==============================================================================
/** The second source of a connection: its value, weighted by the aux intensity, scales the
    connection's intensity.
*/
class Content::ScriptSlider::MatrixCableConnection::Target::AuxTarget  : public lattix::routing::GlobalRoutingManager::CableTargetBase,
                                                                         public juce::ReferenceCountedObject
{
public:
    AuxTarget (Target& parent, const juce::String& sourceName);
    ~AuxTarget() override;

    juce::String getTargetId() const override               { return "CableMatrixAux"; }

    /** Stores the value; for a voice-start main source it updates the slider at once. */
    void sendValue (double normalisedValue) override;

    double getValue() const noexcept                        { return value.load(); }
    double getIntensity() const noexcept                    { return intensity.load(); }
    void setIntensity (double newIntensity) noexcept;

private:
    std::atomic<double> value { 0.0 };
    std::atomic<double> intensity { 0.0 };
    lattix::routing::GlobalRoutingManager::SlotBase::Ptr cable;
    juce::WeakReference<Target> parent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxTarget)
};

//==============================================================================
/** The slider's modulation display query: asks the connection while it exists. */
class Content::ScriptSlider::MatrixCableConnection::QueryFunction  : public ModulationDisplayValue::QueryFunction
{
public:
    explicit QueryFunction (MatrixCableConnection& c) : connection (&c) {}

    ModulationDisplayValue getDisplayValue (Processor*, double sliderValue,
                                            juce::NormalisableRange<double> range) const override;

    bool applyIntensityDrag (Processor*, bool, double) override     { return false; }

private:
    juce::WeakReference<MatrixCableConnection> connection;
};

} // namespace ScriptingApi
} // namespace orvo
