#pragma once

#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "scripting/components/Content.h"
#include "language/interpreter/OrvoJavascriptEngine.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class Processor;

/** What the script interface components need of the processor that owns their Content.

    The script processors implement it (through ProcessorWithScriptingContent); the components
    live below them and reach the processor only through this interface: its control path, its
    stored values, its interface data, its front-interface flag and the processor itself. Engine
    access and the thread pool jobs come from ScriptEngineOwner.
*/
class ContentOwner  : public ScriptEngineOwner
{
public:
    ~ContentOwner() override = default;

    /** The Content the owner made, or none before it made one. */
    virtual ScriptingApi::Content* getScriptingContent() const = 0;

    /** The owner as a module of the tree, for undo events and attribute access; none for owners
        that are no module (tests, tools).
    */
    virtual Processor* getContentProcessor()                             { return nullptr; }

    /** The module attribute that stands for the component of that index. The script envelope
        and synthesiser keep their own attributes first and their components after them; every
        other owner uses the component index itself. A component outside the list (index -1,
        such as a child panel) has no attribute: -1 again, never one of the module's own.
    */
    virtual int getAttributeIndexForComponent (int componentIndex) const  { return componentIndex; }

    /** Runs a component's control path (macro, module attribute, automation, callbacks). */
    virtual void controlCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& controllerValue) = 0;

    /** The stored values tree "Content": one child per component name with its "value". */
    virtual juce::ValueTree getRestoredContentValues() const             { return {}; }

    /** The interface data whose children carry a "DeviceType"; invalid when the owner has none. */
    virtual juce::ValueTree getContentInterfaceData() const              { return {}; }

    /** The engine that runs the owner's scripts now, which the components' callback holders
        call into; none before the first compilation.
    */
    virtual OrvoJavascriptEngine* getContentScriptEngine()               { return nullptr; }

    /** The front-interface flag that "makeFrontInterface" sets; only the MIDI script processor has it. */
    virtual bool isFront() const                                         { return false; }
    virtual void addToFront (bool shouldBeFront)                         { juce::ignoreUnused (shouldBeFront); }

    /** Stores the modulation display query of a component index for the module (none clears
        the index); a slider's modulation connections call it. Owners without a display ignore it.
    */
    virtual void setModulationQueryFunction (int parameterIndex, Processor* module, ModulationDisplayValue::QueryFunction::Ptr query)
    {
        juce::ignoreUnused (parameterIndex, module, query);
    }

    /** Queues a panel's repaint for the script thread's next pass. Any thread, the audio thread
        included: it must neither allocate nor lock. False when the request was not queued
        (no script thread, or its queue is full).
    */
    virtual bool deferPanelRepaint (ScriptingApi::Content::ScriptPanel* panel) noexcept  { juce::ignoreUnused (panel); return false; }

    /** Queues a job for the script thread, which runs it under the script lock; never runs it
        on the calling thread, so a caller that may not take the script lock (it holds a later
        lock of the lock order) can hand work over. Not on the audio thread. False when nothing
        was queued (no script thread).
    */
    virtual bool queueScriptThreadJob (std::function<juce::Result()> job)    { juce::ignoreUnused (job); return false; }
};

} // namespace orvo
