#pragma once

#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A component type of the tests' own, built through the Content's add-component family the
    way the real types are.
*/
class ProbeComponent  : public ScriptingApi::Content::ScriptComponent
{
public:
    ProbeComponent (ContentOwner* o, ScriptingApi::Content*, const juce::Identifier& componentName, int x, int y, int, int)
        : ScriptComponent (o, componentName)
    {
        juce::ignoreUnused (x, y);
    }

    static juce::Identifier getStaticObjectName()           { static const juce::Identifier id ("ScriptProbe"); return id; }
    juce::Identifier getObjectName() const override         { return getStaticObjectName(); }

    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override  { return nullptr; }
};

/** A second type, to show that an add of another type under an existing name gives none. */
class OtherProbeComponent  : public ProbeComponent
{
public:
    using ProbeComponent::ProbeComponent;

    static juce::Identifier getStaticObjectName()           { static const juce::Identifier id ("ScriptOtherProbe"); return id; }
    juce::Identifier getObjectName() const override         { return getStaticObjectName(); }
};

/** The script MIDI processor of an instrument, its Content open for adding components. */
struct ContentFixture  : public ::testing::Test
{
    ContentFixture()
    {
        content = s.script->getScriptingContent();
        content->beginInitialization();
    }

    ProbeComponent* add (const juce::String& name, int x = 0, int y = 0)
    {
        return content->addComponent<ProbeComponent> (juce::Identifier (name), x, y);
    }

    /** Calls a script method of a component the way a script does, through its method table. */
    static juce::var call (ApiClass& object, const char* method, std::initializer_list<juce::var> args = {})
    {
        int slot = -1, numArgs = -1;

        if (! object.findFunction (method, slot, numArgs))
        {
            ADD_FAILURE() << "no method " << method;
            return {};
        }

        EXPECT_EQ (numArgs, (int) args.size()) << method;
        std::vector<juce::var> values (args);
        return object.callFunction (slot, values.data(), (int) values.size());
    }

    ScriptProcessorInstrument s;
    ScriptingApi::Content* content = nullptr;
};

/** Counts the property-change messages of one tree. */
struct PropertyChangeCounter  : public juce::ValueTree::Listener
{
    explicit PropertyChangeCounter (juce::ValueTree t) : tree (t)    { tree.addListener (this); }
    ~PropertyChangeCounter() override                                 { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override   { changed.add (id); }

    juce::ValueTree tree;
    juce::Array<juce::Identifier> changed;
};

} // namespace orvo::testing
