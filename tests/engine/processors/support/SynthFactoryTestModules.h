#pragma once

#include "tests/support/TestMainController.h"
#include "engine/processors/base/Processor.h"

namespace orvo::testing
{

/** The processor a generator factory creates its modules for: a plain module without
    attributes or children, standing in for a container.
*/
class SynthFactoryTestOwner  : public Processor
{
public:
    SynthFactoryTestOwner (MainController* mc, const juce::String& id)
        : Processor (mc, id, 1)
    {
    }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override                          { return "SynthFactoryTestOwner"; }
    juce::String getDescription() const override                       { return "An owner for factory tests"; }
    float getAttribute (int) const override                            { return 0.0f; }
    void applyAttribute (int, float) override                          {}

    Processor* getChildProcessor (int) override                        { return nullptr; }
    const Processor* getChildProcessor (int) const override            { return nullptr; }
    int getNumChildProcessors() const override                         { return 0; }
};

} // namespace orvo::testing
