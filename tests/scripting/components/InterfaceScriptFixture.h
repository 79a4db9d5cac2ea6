#pragma once

#include "scripting/components/ContentOwner.h"
#include "scripting/components/LocalLookAndFeelSource.h"
#include "scripting/components/ScriptComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** A component type of the tests' own, for the behaviour every type shares; it counts the
    repaints it is asked for when it plays a panel.
*/
struct CommonTestComponent  : public ScriptingApi::Content::ScriptComponent
{
    static juce::Identifier getStaticObjectName()       { return "ScriptTestComponent"; }

    CommonTestComponent (ContentOwner* owner, ScriptingApi::Content*, const juce::Identifier& name, int, int, int, int)
        : ScriptComponent (owner, name)
    {
    }

    juce::Identifier getObjectName() const override     { return getStaticObjectName(); }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override  { return nullptr; }

    bool isPanel() const override                       { return panel; }
    void repaint() override                             { ++numRepaints; }

    bool panel = false;
    int numRepaints = 0;
};

/** A script look-and-feel stand-in: says whether it has style-sheet code and which kind of
    look-and-feel it made last.
*/
struct TestLookAndFeelSource  : public juce::ReferenceCountedObject,
                                public LocalLookAndFeelSource
{
    explicit TestLookAndFeelSource (bool withStyleSheet) : styleSheet (withStyleSheet) {}

    bool hasStyleSheetCode() const override             { return styleSheet; }

    std::unique_ptr<juce::LookAndFeel> createScriptedLookAndFeel() override
    {
        lastKind = "scripted";
        return std::make_unique<juce::LookAndFeel_V4>();
    }

    std::unique_ptr<juce::LookAndFeel> createStyleSheetLookAndFeel (juce::Component*, juce::Component*,
                                                                    const juce::ValueTree& properties,
                                                                    const juce::ValueTree& styleSheetProperties) override
    {
        lastKind = "css";
        lastProperties = properties;
        lastStyleSheetProperties = styleSheetProperties;
        return std::make_unique<juce::LookAndFeel_V4>();
    }

    bool styleSheet = false;
    juce::String lastKind;
    juce::ValueTree lastProperties, lastStyleSheetProperties;
};

/** A script MIDI processor whose Content has the script methods "addTestComponent" and
    "addTestPanel" (name, x, y) for the common test type.
*/
struct InterfaceScript  : public ScriptProcessorInstrument
{
    InterfaceScript()
    {
        installAddMethods();
    }

    ScriptingApi::Content& content()                    { return *script->getScriptingContent(); }

    void installAddMethods()
    {
        content().setMethod ("addTestComponent", ScriptingApi::Content::createAddMethod<CommonTestComponent>());
        content().setMethod ("addTestPanel", [] (const juce::var::NativeFunctionArgs& a) -> juce::var
        {
            auto result = ScriptingApi::Content::createAddMethod<CommonTestComponent>() (a);

            if (auto* c = dynamic_cast<CommonTestComponent*> (result.getObject()))
                c->panel = true;

            return result;
        });
    }

    /** Compiles a script with this onInit and onControl body; fails the test when it fails. */
    bool compileInterface (const juce::String& onInit, const juce::String& onControl = {})
    {
        const auto result = compile (makeScript (onInit, {}, {}, {}, {}, onControl));
        EXPECT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();
        return result.r.wasOk();
    }

    CommonTestComponent* component (const juce::String& name)
    {
        return dynamic_cast<CommonTestComponent*> (content().getComponentById (juce::Identifier (name)));
    }
};

} // namespace orvo::testing
