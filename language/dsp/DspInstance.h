#pragma once

#include "language/dsp/DspFactory.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/BlockProcessingObject.h"
#include "language/interpreter/ScriptingObject.h"

#include "engine/main_controller/debug/DebugLogger.h"

namespace orvo
{

/** The script object "DspModule": one module of a factory, prepared and driven by a script.

    Every use of the module holds the instance's spin lock, so processing on the audio thread
    never meets a parameter change halfway. Processing allocates nothing: the crossfade buffer
    is made in prepareToPlay(). Errors are thrown as texts, which become script errors.
*/
class DspInstance  : public ConstScriptingObject,
                     public AssignableObject,
                     public BlockProcessingObject
{
public:
    DspInstance (ScriptEngineOwner* owner, DspFactory* factory, const juce::String& moduleName);
    ~DspInstance() override;

    juce::Identifier getObjectName() const override     { return "DspModule"; }
    juce::String getDebugName() const override          { return "DSP object"; }
    juce::String getDebugValue() const override         { return moduleName; }

    /** Makes the module, registers the methods and the module's constants; throws a text. */
    void initialise();

    //==============================================================================
    /** Does nothing unless the rate is a finite number above 0 and the block size above 0. */
    void prepareToPlay (double sampleRate, int blockSize);
    void processBlock (const juce::var& data) override;

    /** Ignores NaN and infinite values, and indices past the module's parameters. */
    void setParameter (int index, float newValue);
    juce::var getParameter (int index) const;
    void setStringParameter (int index, const juce::String& text);
    juce::String getStringParameter (int index) const;
    bool isBypassed() const noexcept                    { return bypassed.load(); }
    void setBypassed (bool shouldBeBypassed);
    juce::String getInfo() const;
    int getNumParameters() const;
    int getNumModuleConstants() const;
    juce::var getConstant (int index) const;
    juce::String getConstantId (int index) const;

    /** m[i] reads and m[i] = v sets the parameter that constant i names (for the built-in
        modules constant i holds i, so indices and parameter-name constants both work).
    */
    juce::var getAssignedValue (int index) const override;
    void assign (int index, const juce::var& newValue) override;

    const juce::String& getModuleName() const noexcept  { return moduleName; }

    /** The id the debug logger's entries of this instance carry (the module name). */
    void setId (const juce::Identifier& newId)         { id = newId; }
    const juce::Identifier& getId() const noexcept      { return id; }

    //==============================================================================
    /** Called by a dynamic factory before its library goes: the module is destroyed, its
        parameter values kept.
    */
    void releaseModuleForRecompile();

    /** Called after the library came back: the module is made again, its parameters restored
        and, when the instance was prepared, prepared again.
    */
    void restoreModuleAfterRecompile();

private:
    /** False without a module; throws while the library is unloaded for recompiling. */
    bool hasUsableModule() const;

    int toParameterIndex (int subscript) const;
    void refreshBufferConstants();
    void sanitise (float* data, int numSamples) const noexcept;

    /** The owner's logger while the owner lives; none without a controller. */
    DebugLogger* getActiveLogger() const noexcept;

    /** While logging, a lock held by another thread is recorded as this instance's failure. */
    void logBusyLock() const noexcept;

    /** Runs the logger's buffer check on every channel (left first). Audio thread. */
    void checkBuffers (float* const* channels, int numChannels, int numSamples, int location) const noexcept;

    juce::WeakReference<Processor> processor;
    DebugLogger* debugLogger = nullptr;

    mutable juce::SpinLock instanceLock;
    juce::String moduleName;
    DspBaseObject* module = nullptr;
    DspFactory::Ptr factory;
    juce::AudioBuffer<float> bypassBuffer;
    std::atomic<bool> bypassed { false };
    bool bypassChanged = false;
    std::atomic<bool> prepared { false };
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
    juce::Array<float> savedParameters;
    juce::Array<int> bufferConstants;
    juce::Identifier id;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspInstance)
};

} // namespace orvo
