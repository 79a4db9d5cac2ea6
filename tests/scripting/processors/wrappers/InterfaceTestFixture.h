#pragma once

#include "scripting/processors/ScriptContentComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <memory>

namespace orvo::testing
{

/** An instrument whose script processor builds an interface, and the content component that
    shows it, painted without a window.
*/
struct InterfaceFixture  : public ::testing::Test
{
    /** Compiles onInit (the other callbacks empty), then shows the interface at 600 x 400. */
    void build (const juce::String& onInit, const juce::String& onControl = {})
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit, {}, {}, {}, {}, onControl));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        // The interface's property updates run once it is the front interface; these tests
        // watch them for any script processor.
        if (auto* dispatcher = instrument.script->getScriptingContent()->getUpdateDispatcher())
            dispatcher->setTimerSuspended (false);

        content = std::make_unique<ScriptContentComponent> (instrument.script);
        content->setSize (600, 400);
        runMessageLoopFor (50);
    }

    ScriptCreatedComponentWrapper* wrapperNamed (const juce::String& name) const
    {
        for (int i = 0; i < content->getNumWrappers(); ++i)
            if (auto* w = content->getWrapper (i); w != nullptr && w->getScriptComponent()->getName().toString() == name)
                return w;

        return nullptr;
    }

    juce::Component* componentNamed (const juce::String& name) const
    {
        auto* w = wrapperNamed (name);
        return w != nullptr ? w->getComponent() : nullptr;
    }

    template <typename T>
    T* get (const juce::String& name) const     { return dynamic_cast<T*> (componentNamed (name)); }

    /** Runs script code under the script lock, then lets the queued property changes arrive. */
    void run (const juce::String& code)
    {
        instrument.evaluateLocked (code);
        runMessageLoopFor (100);
    }

    juce::Image paint() const
    {
        return content->createComponentSnapshot (content->getLocalBounds(), true, 1.0f);
    }

    ScriptProcessorInstrument instrument;
    std::unique_ptr<ScriptContentComponent> content;
};

} // namespace orvo::testing
