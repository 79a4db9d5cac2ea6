#include "tests/scripting/components/ComponentTestFixture.h"

namespace orvo
{
namespace
{

using testing::ContentFixture;
using testing::OtherProbeComponent;
using testing::ProbeComponent;
using P = ScriptingApi::Content::ScriptComponent::Properties;

} // namespace

using ContentComponents = ContentFixture;

TEST_F (ContentComponents, ANewComponentAppendsItsTreeLastWithTypeIdAndPosition)
{
    add ("First");
    auto* knob = add ("Knob", 30, 40);
    ASSERT_NE (knob, nullptr);

    auto root = content->getContentProperties();
    ASSERT_EQ (root.getNumChildren(), 2);

    const auto last = root.getChild (1);
    EXPECT_EQ (last.getType(), juce::Identifier ("Component"));
    EXPECT_EQ (last["type"].toString(), "ScriptProbe");
    EXPECT_EQ (last["id"].toString(), "Knob");
    EXPECT_EQ ((int) last["x"], 30);
    EXPECT_EQ ((int) last["y"], 40);
    EXPECT_EQ (knob->getPropertyValueTree(), last) << "the component takes the tree the Content built";

    EXPECT_EQ (content->getNumComponents(), 2);
    EXPECT_EQ (content->getComponentIndex (knob), 1);
    EXPECT_EQ (s.script->getNumParameters(), 2) << "every component is a parameter of the processor";
}

TEST_F (ContentComponents, AnExistingNameMovesTheComponentAndAnotherTypeUnderItGivesNone)
{
    auto* knob = add ("Knob", 1, 2);
    const auto tree = content->getContentProperties().createCopy();

    EXPECT_EQ (add ("Knob", 50, 60), knob);
    EXPECT_EQ ((int) knob->get ("x"), 50);
    EXPECT_EQ ((int) knob->get ("y"), 60);
    EXPECT_EQ (content->getNumComponents(), 1);

    EXPECT_EQ (content->addComponent<OtherProbeComponent> ("Knob", 7, 8), nullptr);
    EXPECT_EQ (content->getNumComponents(), 1);
    EXPECT_EQ (content->getContentProperties().getNumChildren(), tree.getNumChildren());
}

TEST_F (ContentComponents, ComponentsCanBeAddedOnlyDuringTheInitCallback)
{
    add ("During");
    content->endInitialization();

    EXPECT_EQ (add ("After"), nullptr);
    EXPECT_EQ (content->getNumComponents(), 1);
    EXPECT_FALSE (content->isComponentCreationAllowed());
    EXPECT_TRUE (content->isInitialised());
    EXPECT_NE (content->getUpdateWatcher(), nullptr);

    content->beginInitialization();
    EXPECT_EQ (content->getUpdateWatcher(), nullptr);
    EXPECT_NE (add ("AtTheNextCompile"), nullptr);
}

TEST_F (ContentComponents, ANewComponentTakesTheValueTheProcessorStoredForItsName)
{
    ScriptingApi::Content::ScriptComponent::Ptr first (add ("Stored"));
    first->setValue (0.625);

    // What a recompile does: the processor keeps the values, the list is rebuilt.
    s.script->restoreContent ([this]
    {
        juce::ValueTree state ("Processor");
        state.addChild (content->exportAsValueTree(), -1, nullptr);
        return state;
    }());

    content->cleanJavascriptObjects();
    content->beginInitialization();

    auto* again = add ("Stored");
    ASSERT_NE (again, nullptr);
    EXPECT_NE (again, first.get());
    EXPECT_DOUBLE_EQ ((double) again->getValue(), 0.625);
    EXPECT_DOUBLE_EQ ((double) add ("Fresh")->getValue(), 0.0);
}

TEST_F (ContentComponents, LookupByNameAndIndexAnswersNoneOutsideTheList)
{
    auto* a = add ("A");
    auto* b = add ("B");

    struct Case { int index; ScriptingApi::Content::ScriptComponent* expected; };
    const Case cases[] = { { 0, a }, { 1, b }, { -1, nullptr }, { 2, nullptr } };

    for (const auto& c : cases)
        EXPECT_EQ (content->getComponentByIndex (c.index), c.expected) << c.index;

    EXPECT_EQ (content->getComponentById ("B"), b);
    EXPECT_EQ (content->getComponentById ("C"), nullptr);
    EXPECT_EQ (content->getComponentIndex (juce::Identifier ("C")), -1);
    EXPECT_EQ (content->getComponentIndex (static_cast<const ScriptingApi::Content::ScriptComponent*> (nullptr)), -1);
    EXPECT_EQ (content->getComponentTree ("B"), b->getPropertyValueTree());
}

TEST_F (ContentComponents, TheCleanUpDropsTheRecordedPropertiesAndTheInitialisedMark)
{
    auto* knob = add ("Knob");
    knob->set ("text", "x");
    content->endInitialization();
    ASSERT_FALSE (knob->getScriptChangedProperties().isEmpty());

    content->cleanScriptReferences();

    EXPECT_TRUE (knob->getScriptChangedProperties().isEmpty());
    EXPECT_FALSE (content->isInitialised());
    EXPECT_EQ (content->getNumComponents(), 1);
}

TEST_F (ContentComponents, ScriptsReachTheContentAndItsComponentsAsObjects)
{
    const auto result = s.compile (testing::ScriptProcessorInstrument::makeScript ("var c = Content;"));
    ASSERT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();

    auto* content2 = s.script->getScriptingContent();
    EXPECT_EQ (s.evaluate ("typeof Content").toString(), "object");
    EXPECT_EQ (s.evaluate ("Content").getDynamicObject(), content2);
}

} // namespace orvo
