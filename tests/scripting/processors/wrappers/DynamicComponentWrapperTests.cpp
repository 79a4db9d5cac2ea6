/*
 * Drives a dynamic container from script and checks the components and pixels that its wrapper
 * produces. The fixture runs a script that declares the container, and setData() calls in that
 * script or a later one feed it. The widgets may appear only once messages have been delivered, so
 * the tests pump the message loop until the root has the expected children before they read bounds
 * or paint.
 */
#include "scripting/processors/wrappers/DynamicComponentWrapper.h"

#include "scripting/components/dyncomp/widgets/Button.h"
#include "ui/css/ComponentStyleProperties.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

/** An interface with the dynamic container "C" of 200 x 100 at (50, 60). */
struct DynamicComponentWrapperTest  : public InterfaceFixture
{
    void buildWithContainer (const juce::String& more = {})
    {
        build ("const var C = Content.addDynamicContainer (\"C\", 50, 60);\n" + more);
        runMessageLoopFor (100);
    }

    ScriptCreatedComponentWrappers::DynamicComponentWrapper::WrapperComponent* wrapperComponent() const
    {
        return get<ScriptCreatedComponentWrappers::DynamicComponentWrapper::WrapperComponent> ("C");
    }
};

TEST_F (DynamicComponentWrapperTest, AContainerWithoutDataShowsAnEmptyWrapperComponent)
{
    buildWithContainer();
    auto* w = wrapperComponent();
    ASSERT_NE (w, nullptr);

    EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (50, 60, 200, 100));
    EXPECT_EQ (w->getRoot(), nullptr);
    EXPECT_EQ (w->getNumChildComponents(), 0);

    // Nothing is painted over the interface.
    const auto image = paint();
    // (150, 110) is the middle of the container, 50 + 100 and 60 + 50, while (20, 20) lies outside
    // it and gives the bare interface colour.
    EXPECT_EQ (image.getPixelAt (150, 110), image.getPixelAt (20, 20));
}

TEST_F (DynamicComponentWrapperTest, TheRootFillsTheWrapperAndShowsTheWidgetsOfTheData)
{
    buildWithContainer ("const var r = C.setData ({\"id\": \"b\", \"type\": \"Button\", \"text\": \"Go\", \"x\": 10, \"y\": 20, \"width\": 60, \"height\": 30});");

    auto* w = wrapperComponent();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([w] { return w->getRoot() != nullptr && w->getRoot()->getNumChildBases() == 1; }));
    runMessageLoopFor (50);

    auto* root = w->getRoot();
    EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
    EXPECT_EQ (simple_css::ComponentStyleProperties::describeComponentSelectors (*root).isNotEmpty(), true);

    auto* button = dynamic_cast<dyncomp::Button*> (root->getChildBase (0));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (10, 20, 60, 30));
    EXPECT_TRUE (button->isShowing() || button->isVisible());

    // The button paints inside its place in the interface (60 + 20, 50 + 10), not outside.
    const auto image = paint();
    const auto background = image.getPixelAt (20, 20);
    int differing = 0;

    // x starts at 50 + 10 = 60 and spans the width of 60; y starts at 60 + 20 = 80 and spans the
    // height of 30.
    for (int x = 60; x < 120; ++x)
        for (int y = 80; y < 110; ++y)
            differing += image.getPixelAt (x, y) != background ? 1 : 0;

    EXPECT_GT (differing, 20);
    // This point and the next are 5 pixels clear of the button but still inside the container.
    EXPECT_EQ (image.getPixelAt (55, 75), background);
    EXPECT_EQ (image.getPixelAt (125, 115), background);
}

TEST_F (DynamicComponentWrapperTest, NewDataReplacesTheRoot)
{
    buildWithContainer ("const var r = C.setData ({\"id\": \"b\", \"type\": \"Button\"});");
    auto* w = wrapperComponent();
    ASSERT_NE (w, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([w] { return w->getRoot() != nullptr; }));

    // A SafePointer turns null when its component is deleted, which a raw pointer could not show.
    juce::Component::SafePointer<juce::Component> first (w->getRoot());

    instrument.evaluateLocked ("C.setData ([{\"id\": \"x\", \"type\": \"Label\"}, {\"id\": \"y\", \"type\": \"Label\"}]);");
    // Waiting for two children matters: the old root, with one, would already satisfy a plain null
    // check.
    ASSERT_TRUE (runMessageLoopUntil ([w] { return w->getRoot() != nullptr && w->getRoot()->getNumChildBases() == 2; }));

    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (w->getNumChildComponents(), 1);
}

} // namespace orvo::testing
