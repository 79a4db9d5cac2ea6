/*
 * Offers a concrete Processor whose queries give fixed, empty answers, for tests that need a
 * module but none of its behaviour.
 */
#pragma once

#include "engine/processors/base/Processor.h"

namespace orvo::testing
{

/** The smallest concrete module: no attributes, no children. */
class SpineTestProcessor  : public Processor
{
public:
    SpineTestProcessor (MainController* mc, const juce::String& id)
        : Processor (mc, id, 1) {}

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override    { return nullptr; }
    juce::Identifier getType() const override                            { return "SpineTestProcessor"; }
    float getAttribute (int) const override                              { return 0.0f; }
    // Null for any index, which agrees with the child count of zero.
    Processor* getChildProcessor (int) override                          { return nullptr; }
    const Processor* getChildProcessor (int) const override              { return nullptr; }
    int getNumChildProcessors() const override                           { return 0; }
    juce::String getDescription() const override                         { return "test"; }
    // The value is dropped, so getAttribute() still answers 0 after an attribute has been set.
    void applyAttribute (int, float) override                            {}
};

} // namespace orvo::testing
