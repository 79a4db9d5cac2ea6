#pragma once

#include "tests/support/TestMainController.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"

#include <memory>

namespace orvo::testing
{

/** A main controller without a module tree, for tests of single modules and small trees. */
using ProcessorTestController = TestMainController;

//==============================================================================
/** A plain module with a few named float attributes and an owned list of children.

    It is not a chain: its children are fixed members as far as the base is concerned, so a
    restore finds them by id. It saves its attribute values as properties after the base's
    tree, the way real modules add their own state.
*/
class ProcessorTestModule  : public Processor
{
public:
    static inline const juce::Identifier typeId { "ProcessorTestModule" };

    ProcessorTestModule (MainController* mc, const juce::String& id, int numAttributes = 3, int numVoices = 8)
        : Processor (mc, id, numVoices)
    {
        for (int i = 0; i < numAttributes; ++i)
        {
            parameterNames.add (juce::Identifier ("Param" + juce::String (i)));
            values.add (getDefaultValue (i));
        }

        getDispatcher().setNumAttributes ((juce::uint16) numAttributes);
    }

    ~ProcessorTestModule() override
    {
        children.clear();
    }

    /** Appends a child and links it to this module; returns it. */
    template <class ModuleType>
    ModuleType* addChild (std::unique_ptr<ModuleType> child)
    {
        auto* c = child.get();
        children.add (child.release());
        c->linkToParent (this);
        return c;
    }

    /** Takes the child out of the list, deleting it when asked. */
    void removeChild (Processor* child, bool deleteIt)   { children.removeObject (child, deleteIt); }

    int indexOfChild (const Processor* child) const      { return children.indexOf (child); }

    /** Deletes the child at the index. */
    void deleteChild (int index)                         { children.remove (index); }

    void setDescriptions (const juce::StringArray& d)    { parameterDescriptions = d; }

    void setDisplayValue (int index, float v)            { displayValues[(size_t) index].store (v); }

    //==============================================================================
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override   { return nullptr; }
    juce::Identifier getType() const override                          { return typeId; }
    juce::String getDescription() const override                       { return "A module for tests"; }

    float getAttribute (int index) const override                      { return values[index]; }
    float getDefaultValue (int index) const override                   { return 0.5f + (float) index; }

    void applyAttribute (int index, float newValue) override
    {
        if (juce::isPositiveAndBelow (index, values.size()))
            values.set (index, newValue);
    }

    Processor* getChildProcessor (int index) override                  { return children[index]; }
    const Processor* getChildProcessor (int index) const override      { return children[index]; }
    int getNumChildProcessors() const override                         { return children.size(); }

    juce::ValueTree exportState() const override
    {
        auto v = Processor::exportState();

        for (int i = 0; i < values.size(); ++i)
            v.setProperty (getParameterId (i), values[i], nullptr);

        return v;
    }

    void restoreState (const juce::ValueTree& v) override
    {
        Processor::restoreState (v);

        for (int i = 0; i < values.size(); ++i)
            values.set (i, (float) v.getProperty (getParameterId (i), getDefaultValue (i)));
    }

    using Processor::setEditorState;

private:
    juce::Array<float> values;
    juce::OwnedArray<Processor> children;
};

/** A second module class, so that filtered walks have something to skip. */
class ProcessorOtherTestModule  : public ProcessorTestModule
{
public:
    static inline const juce::Identifier otherTypeId { "ProcessorOtherTestModule" };

    using ProcessorTestModule::ProcessorTestModule;

    juce::Identifier getType() const override    { return otherTypeId; }
};

} // namespace orvo::testing

#include "engine/processors/base/LookupTableProcessor.h"

namespace orvo::testing
{

/** A module with lookup tables, as table envelopes and table-driven effects have. */
class ProcessorTableTestModule  : public ProcessorTestModule,
                                  public LookupTableProcessor
{
public:
    ProcessorTableTestModule (MainController* mc, const juce::String& id, int numTables)
        : ProcessorTestModule (mc, id),
          LookupTableProcessor (mc, numTables)
    {
    }
};

} // namespace orvo::testing

#include "engine/processors/chains/Chain.h"
#include "engine/processors/chains/FactoryType.h"

namespace orvo::testing
{

/** A factory of the two test module types. */
class ProcessorTestFactory  : public FactoryType
{
public:
    using FactoryType::FactoryType;

    std::unique_ptr<Processor> createProcessor (int typeIndex, const juce::String& id) override
    {
        auto* mc = getOwnerProcessor()->getMainController();

        switch (typeIndex)
        {
            case 0:  return std::make_unique<ProcessorTestModule> (mc, id);
            case 1:  return std::make_unique<ProcessorOtherTestModule> (mc, id);
            default: return nullptr;
        }
    }

    const juce::Array<TypeEntry>& listTypes() const override    { return types; }

private:
    const juce::Array<TypeEntry> types { TypeEntry { ProcessorTestModule::typeId, "Test module", -1 },
                                         TypeEntry { ProcessorOtherTestModule::otherTypeId, "Other test module", -1 } };
};

/** A chain of test modules: its children are the modules of its handler. */
class ProcessorTestChain  : public ProcessorTestModule,
                            public Chain
{
public:
    ProcessorTestChain (MainController* mc, const juce::String& id)
        : ProcessorTestModule (mc, id, 0),
          handler (*this)
    {
        setFactoryType (std::make_unique<ProcessorTestFactory> (this));
    }

    Processor* getParentProcessor() override                { return findAncestor (false); }
    const Processor* getParentProcessor() const override    { return findAncestor (false); }
    Handler* getHandler() override                          { return &handler; }
    const Handler* getHandler() const override              { return &handler; }

    void setFactoryType (std::unique_ptr<FactoryType> f) override    { factory = std::move (f); }
    FactoryType* getFactoryType() const override                     { return factory.get(); }

private:
    struct TestHandler  : public Chain::Handler
    {
        explicit TestHandler (ProcessorTestChain& c) : chain (c) {}

        void add (Processor* p, Processor*) override
        {
            chain.addChild (std::unique_ptr<Processor> (p));
            notifyListeners (ProcessorAdded, p);
        }

        void remove (Processor* p, bool deleteProcessor) override
        {
            chain.removeChild (p, deleteProcessor);
        }

        Processor* getProcessor (int index) override                { return chain.getChildProcessor (index); }
        const Processor* getProcessor (int index) const override    { return chain.getChildProcessor (index); }
        int getNumProcessors() const override                       { return chain.getNumChildProcessors(); }

        void clear() override
        {
            while (getNumProcessors() > 0)
                remove (getProcessor (0), true);
        }

        ProcessorTestChain& chain;
    };

    TestHandler handler;
    std::unique_ptr<FactoryType> factory;
};

} // namespace orvo::testing
