#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"
#include "engine/processors/midi/MidiProcessorChain.h"

#include <functional>

namespace orvo::testing
{

//==============================================================================
/** A main controller without a module tree for the chain tests. */
using ChainsTestController = TestMainController;

//==============================================================================
/** A MIDI processor whose reactions the test chooses: a per-event function, optionally a
    whole-buffer function, and one attribute "Amount" that is saved with the module.
*/
class ChainsTestMidiProcessor  : public MidiProcessor
{
public:
    // Serves both as the parameter name and as the property key of the saved state, so
    // exportState() and restoreState() can't drift apart.
    static inline const juce::Identifier amountId { "Amount" };

    // The type is an argument because the factory uses this one class for two of its types,
    // "TestMidi" and "TestMidiWhole".
    ChainsTestMidiProcessor (MainController* mc, const juce::String& processorId, const juce::Identifier& typeId = "TestMidi")
        : MidiProcessor (mc, processorId), type (typeId)
    {
        // Becomes parameter 0, the index that getAttribute() and applyAttribute() answer to. Any
        // other index reads 0 and is ignored on writing.
        parameterNames.add (amountId);
    }

    juce::Identifier getType() const override           { return type; }
    juce::String getDescription() const override        { return "A MIDI processor of the tests"; }

    float getAttribute (int index) const override       { return index == 0 ? amount : 0.0f; }
    void applyAttribute (int index, float v) override   { if (index == 0) amount = v; }

    // Looks at the function at the time of the call, so a test switches the mode by setting or
    // clearing onBuffer. Even a function that does nothing counts.
    bool handlesWholeBuffer() const override            { return onBuffer != nullptr; }

    void processEvent (OrvoEvent& e) override
    {
        // Counted before the function runs, so onEvent already sees the current event in the
        // count, and events are counted without a function too.
        ++numEventsSeen;

        if (onEvent)
            onEvent (e);
    }

    void prepareEventBuffer (OrvoEventBuffer& buffer, int numSamples) override
    {
        if (onBuffer)
            onBuffer (buffer, numSamples);
    }

    juce::ValueTree exportState() const override
    {
        // The base class writes its part first and "Amount" is added to the same tree.
        auto v = MidiProcessor::exportState();
        v.setProperty (amountId, amount, nullptr);
        return v;
    }

    void restoreState (const juce::ValueTree& v) override
    {
        MidiProcessor::restoreState (v);
        // A tree without the property gives 0, the value of a new processor, so nothing is left
        // over from before the restore.
        amount = (float) v.getProperty (amountId, 0.0f);
    }

    /** The chain that holds this processor (its parent). */
    MidiProcessorChain* getChain() const    { return dynamic_cast<MidiProcessorChain*> (findAncestor (false)); }

    std::function<void (OrvoEvent&)> onEvent;
    std::function<void (OrvoEventBuffer&, int)> onBuffer;
    // Counts calls of processEvent(); a buffer passed to prepareEventBuffer() doesn't change it.
    int numEventsSeen = 0;

private:
    juce::Identifier type;
    float amount = 0.0f;
};

//==============================================================================
/** A chain of arbitrary test modules with a plain handler. Internal children (stand-ins for
    internal chains) may be added; they come first among the children.
*/
class ChainsTestChain  : public Processor,
                         public Chain
{
public:
    // Edits the module list of the chain it belongs to. Its indices count the added modules alone,
    // without the internal children.
    class TestHandler  : public Chain::Handler
    {
    public:
        explicit TestHandler (ChainsTestChain& c) : chain (c) {}

        // Takes ownership of p and places it before the sibling. With modules A and B, sibling B
        // gives A, p, B. A null or unknown sibling has index -1, so p goes to the end.
        void add (Processor* p, Processor* sibling) override
        {
            const auto index = chain.modules.indexOf (sibling);
            chain.modules.insert (index < 0 ? chain.modules.size() : index, p);
            p->linkToParent (&chain);
            // Comes last, so a listener finds the new module in the list and linked to its parent.
            notifyListeners (ProcessorAdded, p);
        }

        void remove (Processor* p, bool deleteProcessor) override
        {
            // Comes before the removal, while p is still in the list and alive. Afterwards p is
            // either deleted or, with deleteProcessor false, owned by the caller.
            notifyListeners (ProcessorRemoved, p);
            chain.modules.removeObject (p, deleteProcessor);
        }

        // An index out of range gives nullptr, as juce::OwnedArray checks it.
        Processor* getProcessor (int i) override                { return chain.modules[i]; }
        const Processor* getProcessor (int i) const override    { return chain.modules[i]; }
        int getNumProcessors() const override                   { return chain.modules.size(); }

        void clear() override
        {
            // One message without a processor stands for all modules, sent while they still exist;
            // the next step deletes them.
            notifyListeners (Cleared, nullptr);
            chain.modules.clear();
        }

    private:
        ChainsTestChain& chain;
    };

    ChainsTestChain (MainController* mc, const juce::String& chainId, Processor* parent)
        : Processor (mc, chainId, 1), parentProcessor (parent)
    {
    }

    ~ChainsTestChain() override
    {
        // Runs in the destructor body, where the handler and both child lists are still alive.
        handler.clearAsync (nullptr);
    }

    juce::Identifier getType() const override                       { return "TestChain"; }
    juce::String getDescription() const override                    { return "chain"; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override    { return nullptr; }
    float getAttribute (int) const override                         { return 0.0f; }
    void applyAttribute (int, float) override                       {}

    // Internal children come first, then the handler's modules with the index shifted. With two
    // internal children and three modules, 0 and 1 are internal, 2 to 4 are modules 0 to 2, and 5
    // gives nullptr.
    Processor* getChildProcessor (int i) override
    {
        return i < internalChildren.size() ? internalChildren[i] : handler.getProcessor (i - internalChildren.size());
    }

    const Processor* getChildProcessor (int i) const override
    {
        return i < internalChildren.size() ? internalChildren[i] : handler.getProcessor (i - internalChildren.size());
    }

    int getNumChildProcessors() const override      { return internalChildren.size() + handler.getNumProcessors(); }
    // Tells how many of the first children are internal; it has to match the order in
    // getChildProcessor().
    int getNumOwnChains() const override            { return internalChildren.size(); }

    /** Adds an internal child that the handler doesn't hold. */
    void addInternalChild (std::unique_ptr<Processor> p)
    {
        // Linked first, then handed over: release() gives the child to the array, which deletes it
        // with the chain. No listener is told.
        p->linkToParent (this);
        internalChildren.add (p.release());
    }

    Processor* getParentProcessor() override                        { return parentProcessor; }
    const Processor* getParentProcessor() const override            { return parentProcessor; }
    Chain::Handler* getHandler() override                           { return &handler; }
    const Chain::Handler* getHandler() const override               { return &handler; }
    void setFactoryType (std::unique_ptr<FactoryType> f) override   { factory = std::move (f); }
    FactoryType* getFactoryType() const override                    { return factory.get(); }

private:
    // Not owned; the parent usually owns this chain, as ChainsTestModule does.
    Processor* parentProcessor;
    std::unique_ptr<FactoryType> factory;
    juce::OwnedArray<Processor> internalChildren;
    juce::OwnedArray<Processor> modules;
    // Declared last, so it is built after the lists it works on and destroyed before them.
    TestHandler handler { *this };
};

//==============================================================================
/** A module with two internal chains, a MIDI chain and a chain of test modules, and one
    attribute "Gain" that is saved with the module.
*/
class ChainsTestModule  : public Processor
{
public:
    static inline const juce::Identifier gainId { "Gain" };

    // Defined below ChainsTestFactory, because it creates factories and that class isn't complete
    // at this point.
    ChainsTestModule (MainController* mc, const juce::String& moduleId);

    ~ChainsTestModule() override
    {
        // Both chains hold a pointer to this module as their parent, so they are deleted here,
        // while the module is still whole.
        midiChain.reset();
        moduleChain.reset();
    }

    juce::Identifier getType() const override                       { return "TestModule"; }
    juce::String getDescription() const override                    { return "A module of the tests"; }
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override    { return nullptr; }

    float getAttribute (int index) const override                   { return index == 0 ? gain : 0.0f; }
    void applyAttribute (int index, float v) override               { if (index == 0) gain = v; }

    // The cast gives both branches of the conditional a common type. Before the constructor has
    // built a chain, its index gives nullptr, although getNumChildProcessors() already says 2.
    Processor* getChildProcessor (int i) override                   { return i == 0 ? (Processor*) midiChain.get() : i == 1 ? moduleChain.get() : nullptr; }
    const Processor* getChildProcessor (int i) const override       { return i == 0 ? (const Processor*) midiChain.get() : i == 1 ? moduleChain.get() : nullptr; }
    int getNumChildProcessors() const override                      { return 2; }
    int getNumOwnChains() const override                            { return 2; }

    juce::ValueTree exportState() const override
    {
        auto v = Processor::exportState();
        v.setProperty (gainId, gain, nullptr);
        return v;
    }

    void restoreState (const juce::ValueTree& v) override
    {
        Processor::restoreState (v);
        // The fallback is 1, the gain of a new module, where the MIDI processor falls back to 0.
        gain = (float) v.getProperty (gainId, 1.0f);
    }

    MidiProcessorChain& getMidiChain()      { return *midiChain; }
    ChainsTestChain& getModuleChain()       { return *moduleChain; }

private:
    float gain = 1.0f;
    std::unique_ptr<MidiProcessorChain> midiChain;
    std::unique_ptr<ChainsTestChain> moduleChain;
};

//==============================================================================
/** A factory of stand-in modules: two MIDI processor types and the test module. */
class ChainsTestFactory  : public FactoryType
{
public:
    explicit ChainsTestFactory (Processor* ownerProcessor)
        : FactoryType (ownerProcessor)
    {
        // The order matters: the position in this list is the typeIndex that createProcessor()
        // switches on.
        types.add ({ "TestMidi", "Midi Alpha" });
        types.add ({ "TestMidiWhole", "Midi Beta" });
        types.add ({ "TestModule", "Module" });
    }

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& newId) override
    {
        // A factory without an owner still creates modules, but with a null main controller.
        auto* mc = getOwnerProcessor() != nullptr ? getOwnerProcessor()->getMainController() : nullptr;

        switch (typeIndex)
        {
            case 0: return std::make_unique<ChainsTestMidiProcessor> (mc, newId, "TestMidi");
            case 1:
            {
                auto p = std::make_unique<ChainsTestMidiProcessor> (mc, newId, "TestMidiWhole");
                // The empty function makes handlesWholeBuffer() true, the one thing besides the
                // type name that sets this processor apart from "TestMidi".
                p->onBuffer = [] (OrvoEventBuffer&, int) {};
                return p;
            }
            case 2: return std::make_unique<ChainsTestModule> (mc, newId);
            // An unknown index gives an empty pointer, which the caller has to check.
            default: return {};
        }
    }

    const juce::Array<TypeEntry>& listTypes() const override    { return types; }

    juce::Array<TypeEntry> types;
};

// Creates two chains and two factories but no modules inside them, so building a module doesn't
// recurse. Marked inline because the definition stands in a header.
inline ChainsTestModule::ChainsTestModule (MainController* mc, const juce::String& moduleId)
    : Processor (mc, moduleId, 1)
{
    parameterNames.add (gainId);

    midiChain = std::make_unique<MidiProcessorChain> (mc, "Midi Processor", this);
    // The factory's owner is this module, not the chain, and through it createProcessor() finds
    // the main controller.
    midiChain->setFactoryType (std::make_unique<ChainsTestFactory> (this));
    midiChain->linkToParent (this);

    moduleChain = std::make_unique<ChainsTestChain> (mc, "Modules", this);
    moduleChain->setFactoryType (std::make_unique<ChainsTestFactory> (this));
    moduleChain->linkToParent (this);
}

} // namespace orvo::testing
