/*
 * Builds an interface with one button for each script in a table, gives the button a local look
 * and feel, and tells by dynamic casts which drawing class it ended up with. The scripts differ in
 * whether they register a draw function, set a style sheet, or do both. Each registration stands
 * before setLocalLookAndFeel in the assembled script, so the look and feel object is complete when
 * the button receives it.
 */
#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"
#include "ui/controls/OvToggleButton.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

using ScriptingObjects::ScriptedLookAndFeel;
using ScriptedLookAndFeelInterfaceTest = InterfaceFixture;

TEST_F (ScriptedLookAndFeelInterfaceTest, AButtonGivenALocalLookAndFeelDrawsThroughTheKindItsObjectAsks)
{
    struct Case
    {
        const char* code;
        const char* kind;
    };

    const Case cases[] = {
        { "laf.registerFunction(\"drawToggleButton\", function(g, obj) {});", "local" },
        { "laf.setInlineStyleSheet(\".button { background: red; }\");", "css" },
        { "laf.setInlineStyleSheet(\".button { background: red; }\");"
          "laf.registerFunction(\"drawToggleButton\", function(g, obj) {});", "combined" },
    };

    for (const auto& c : cases)
    {
        build (juce::String ("const var Button = Content.addButton(\"Button\", 10, 10);\n"
                             "const var laf = Content.createLocalLookAndFeel();\n")
               + c.code + "\nButton.setLocalLookAndFeel(laf);");

        auto* button = get<OvToggleButton> ("Button");
        ASSERT_NE (button, nullptr) << c.code;

        auto& laf = button->getLookAndFeel();
        // The combined kind is asked for first, so an object that also passed one of the later
        // casts would still report as combined. Any class outside the three kinds becomes "other"
        // and fails the comparison below.
        const juce::String kind = dynamic_cast<ScriptedLookAndFeel::CombinedLaf*> (&laf) != nullptr ? "combined"
                                : dynamic_cast<ScriptedLookAndFeel::CSSLaf*> (&laf) != nullptr     ? "css"
                                : dynamic_cast<ScriptedLookAndFeel::LocalLaf*> (&laf) != nullptr   ? "local"
                                                                                                    : "other";
        EXPECT_EQ (kind, c.kind) << c.code;

        // Painting through it must work whatever the kind.
        const auto image = paint();
        EXPECT_TRUE (image.isValid());
    }
}

} // namespace
} // namespace orvo::testing
