#pragma once

#include "engine/processors/base/Processor.h"

namespace orvo::testing
{

/** A module without attributes or editor, with owned children, for tests of the module-tree
    services of the controller.
*/
class ManagerTestProcessor  : public Processor
{
public:
    ManagerTestProcessor (MainController* mc, const juce::String& processorId)
        : Processor (mc, processorId, 1)
    {
    }

    ~ManagerTestProcessor() override
    {
        for (auto* d : deletionCounters)
            ++(*d);
    }

    /** Adds a child that this processor owns and links it to this processor. */
    ManagerTestProcessor* addChild (const juce::String& childId)
    {
        auto* c = children.add (new ManagerTestProcessor (getMainController(), childId));
        c->linkToParent (this);
        return c;
    }

    /** Gives up ownership of a child without deleting it. */
    ManagerTestProcessor* releaseChild (int index)
    {
        return children.removeAndReturn (index);
    }

    /** The counter is raised when this processor is deleted. */
    void countDeletionIn (int& counter)         { deletionCounters.add (&counter); }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override   { return nullptr; }
    juce::Identifier getType() const override                          { return "ManagerTestProcessor"; }
    float getAttribute (int) const override                            { return 0.0f; }
    Processor* getChildProcessor (int index) override                  { return children[index]; }
    const Processor* getChildProcessor (int index) const override      { return children[index]; }
    int getNumChildProcessors() const override                         { return children.size(); }
    juce::String getDescription() const override                      { return "test module"; }
    void applyAttribute (int, float) override                          {}

private:
    juce::OwnedArray<ManagerTestProcessor> children;
    juce::Array<int*> deletionCounters;
};

} // namespace orvo::testing
