#pragma once

#include "engine/processors/base/Processor.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/ScriptingObject.h"

#include <atomic>
#include <functional>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "Builder" object: assembles the instrument's module tree from a script's
    onInit callback. It keeps the modules it created or looked up, addressed by their builder
    index (0 is the main synth chain it starts from), creates modules in their chains while the
    audio is held off, removes them again and hands out module handles.

    Refused calls are silent: the text is kept (getLastErrorReport()) and the call ends with its
    fall-back result. Building allocates and waits, so a MIDI callback on the audio thread gets
    the fall-back results at once, without a report (composing one allocates); getExisting()
    answers there for listed modules only, get() and setAttributes() are unchanged.
*/
class ScriptBuilder  : public ConstScriptingObject
{
public:
    /** Links a script processor to an embedded script file and compiles it; false when the
        module is no script processor. Handed down by the script processors at start-up.
    */
    using ScriptConnector = std::function<bool (Processor* module, const juce::String& scriptReference)>;

    /** Calls the rebuild listeners of a script processor's interface content with false. */
    using ContentNotifier = std::function<void (ScriptEngineOwner* scriptProcessor)>;

    static void setScriptConnector (ScriptConnector connector);
    static void setContentNotifier (ContentNotifier notifier);

    /** engine: the engine whose time-out clear() extends; may be null. */
    ScriptBuilder (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~ScriptBuilder() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    //==============================================================================
    /** The module with the id below the parent module when one exists, else a new module of the
        type in the parent's chain chainIndex (-1: the parent is the chain), named id. Answers
        its builder index, -1 when refused (outside onInit, unknown parent, no such module).
    */
    int create (const juce::var& type, const juce::var& id, int parentIndex, int chainIndex);

    /** Removes and deletes every module of the chain chainIndex (-1: the module itself) of the
        builder's module parentIndex; answers how many, -1 when refused.
    */
    int clearChildren (int parentIndex, int chainIndex);

    /** Deletes the modules of the main chain's MIDI, gain, pitch and effect chains and every
        sound generator, but the calling script processor and the modules that hold it.
        Nothing on the sample-loading thread.
    */
    void clear();

    /** Connects the builder's module to the embedded script and compiles it; false when the
        module is no script processor.
    */
    bool connectToScript (int buildIndex, const juce::String& scriptReference);

    /** Tells the interface and the module views once that the tree was rebuilt. */
    void flush();

    /** A handle of the interface type ("Modulator", "Effect", "ChildSynth", "MidiProcessor",
        "SlotFX", "RoutingMatrix") on the builder's module; undefined when the module is not of
        that kind.
    */
    juce::var get (int buildIndex, const juce::String& interfaceType);

    /** The builder index of the module with the id, appending it when it is not yet listed;
        -1 when the tree holds no such module.
    */
    int getExisting (const juce::String& processorId);

    /** Sets the attributes named in the object on the builder's module. */
    void setAttributes (int buildIndex, const juce::var& attributeValues);

    //==============================================================================
    /** The module at the builder index, null when out of range or gone. */
    Processor* getModule (int buildIndex) const;
    int getNumModules() const noexcept                  { return modules.size(); }
    bool isFlushed() const noexcept                     { return flushed; }

    /** The text of the last refused call, empty when none was refused. */
    juce::String getLastErrorReport() const             { return lastErrorReport; }

private:
    void reportScriptError (const juce::String& text)   { lastErrorReport = text; }
    bool isCalledFromAudioThread() const;
    MainController* getController() const;

    /** Removes the module from its chain with the audio held off and deletes it. */
    bool removeAndDelete (Processor* module);

    juce::Array<juce::WeakReference<Processor>> modules;
    OrvoJavascriptEngine* engine;
    bool flushed = false;
    juce::String lastErrorReport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptBuilder)
};

} // namespace ScriptingObjects
} // namespace orvo
