#include "scripting/components/ScriptShader.h"

#include "scripting/components/ScriptPanel.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/panels/BorderPanel.h"

#include <gtest/gtest.h>

namespace orvo::script_shader_on_screen_tests
{
namespace
{

using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptShader;

/** A 100 x 100 panel "P" that fills itself red and applies the shader "S" of the embedded file
    "main.glsl" over its area, shown in a window that paints through OpenGL (Mesa under Xvfb).
*/
struct OpenGLPanel
{
    OpenGLPanel (const char* shaderCode, const juce::String& onInit)
    {
        juce::ValueTree scripts ("ExternalScripts"), file ("Script");
        file.setProperty ("FileName", "main.glsl", nullptr);
        file.setProperty ("Content", shaderCode, nullptr);
        scripts.appendChild (file, nullptr);
        instrument.instrument.setEmbeddedScripts (scripts);

        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var P = Content.addPanel (\"P\", 0, 0);\n"
            "P.set (\"width\", 100); P.set (\"height\", 100);\n"
            "const var S = Content.createShader (\"main\");\n" + onInit +
            "P.setPaintRoutine (function (g) { g.fillAll (0xFFFF0000); g.applyShader (S, [0, 0, 100, 100]); });"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        instrument.evaluateLocked ("P.repaint()");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (instrument.script->getContent()->getComponentById ("P"));
        screen = std::make_unique<BorderPanel> (panel->getDrawActionHandler());
        screen->isUsingCustomImage = true;
        screen->setSize (100, 100);

        // Xvfb's visuals have no alpha channel: a format that asks for one finds no visual.
        context.setPixelFormat (juce::OpenGLPixelFormat (8, 0, 16, 0));
        context.setComponentPaintingEnabled (true);
        context.attachTo (*screen);
        screen->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        screen->setVisible (true);
    }

    ~OpenGLPanel()
    {
        context.detach();
        screen->removeFromDesktop();
    }

    ScriptShader& shader()
    {
        return *dynamic_cast<ScriptShader*> (instrument.evaluateLocked ("S").getObject());
    }

    /** Repaints until the shader's state is no longer that of an unpainted shader. */
    bool waitForCompilation()
    {
        return testing::runMessageLoopUntil ([this]
        {
            screen->repaint();
            return ! shader().needsCompilation();
        }, 10000);
    }

    /** Renders once more with a snapshot pending and returns the area the shader read back. */
    juce::Image readBack()
    {
        shader().beginScreenshot();

        testing::runMessageLoopUntil ([this]
        {
            screen->repaint();
            return shader().waitForScreenshot() == 0;
        }, 5000);

        ScriptShader::renderingScreenshot() = true;
        auto image = shader().getCachedImage();
        ScriptShader::renderingScreenshot() = false;
        return image;
    }

    ScriptProcessorInstrument instrument;
    std::unique_ptr<BorderPanel> screen;
    juce::OpenGLContext context;
};

/** JUCE's OpenGL attachment on X11 never frees the visual info it asks for, and Mesa's driver
    leaves blocks behind when it unloads: the leak check of the address-sanitizer build would
    stop these tests on allocations that are not this program's.
*/
constexpr bool leakCheckedBuild =
   #if defined (__SANITIZE_ADDRESS__)
    true;
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer)
     true;
    #else
     false;
    #endif
   #else
    false;
   #endif

const char* gradientShader = "uniform float uBlue;\nvoid main()\n{\n    fragColor = vec4 (fragCoord.x / iResolution.x, 0.0, uBlue, 1.0);\n}";

TEST (ScriptShaderOnScreen, APanelDrawsThroughItsShaderWithItsUniformsAndBlendFunction)
{
    if (leakCheckedBuild)
        GTEST_SKIP() << "the OpenGL driver and JUCE's X11 attachment leak outside this program";

    OpenGLPanel p (gradientShader, "S.setUniformData (\"uBlue\", 0.75); S.setEnableCachedBuffer (true);\n");
    ASSERT_TRUE (p.waitForCompilation()) << p.shader().getErrorMessage (false);
    ASSERT_TRUE (p.shader().isCompiled()) << p.shader().getErrorMessage (false);
    EXPECT_NE (p.shader().getOpenGLStatistics()["Renderer"].toString(), "Inactive");
    EXPECT_GT ((int) p.shader().getOpenGLStatistics()["Major"], 0);

    auto image = p.readBack();
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 100);

    // fragCoord runs from the area's left edge: red rises across, blue is the uniform's
    const auto left = image.getPixelAt (2, 50), right = image.getPixelAt (97, 50);
    EXPECT_LT (left.getRed(), 15);
    EXPECT_GT (right.getRed(), 240);
    EXPECT_NEAR (left.getBlue(), 191, 2);
    EXPECT_EQ (left.getGreen(), 0);

    // Source factor zero, destination one: the shader leaves the red fill below it
    p.instrument.evaluateLocked ("S.setBlendFunc (true, S.GL_ZERO, S.GL_ONE)");
    auto blended = p.readBack();
    ASSERT_TRUE (blended.isValid());
    EXPECT_EQ (blended.getPixelAt (50, 50), juce::Colour (0xffff0000));
}

TEST (ScriptShaderOnScreen, ACompileErrorIsReportedWithItsLineInTheScriptsCode)
{
    if (leakCheckedBuild)
        GTEST_SKIP() << "the OpenGL driver and JUCE's X11 attachment leak outside this program";

    OpenGLPanel p ("void main()\n{\n    fragColor = vec4 (notDeclared, 0.0, 0.0, 1.0);\n}", {});
    ASSERT_TRUE (p.waitForCompilation());
    EXPECT_FALSE (p.shader().isCompiled());
    EXPECT_TRUE (p.shader().getErrorMessage (false).contains ("0:3(")) << p.shader().getErrorMessage (false);
}

} // namespace
} // namespace orvo::script_shader_on_screen_tests
