/*
 * Checks how a script's shader object gathers its GLSL code, keeps its uniforms, travels as text
 * and answers when nothing compiles it, all without an OpenGL context. Most tests build a
 * ShaderScript, which embeds files, compiles an interface and lets its panel paint once; they then
 * read the shader through the C++ API or change it by evaluating further script. Others create a
 * ScriptShader directly with a null processor. One test runs a second thread that sets a uniform
 * while the test's own thread reads it. The snapshot test switches a flag shared by all shaders,
 * so it has to put it back.
 */
#include "scripting/components/ScriptShader.h"

#include "engine/foundation/compression/DictionaryProviderBase.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include "scripting/components/GraphicsObject.h"
#include "scripting/components/ShaderDrawAction.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "ui/controls/panels/BorderPanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo::script_shader_tests
{
namespace
{

using testing::ScriptProcessorInstrument;
using ScriptingObjects::ScriptShader;

/** An interface whose project embeds the given shader files, with a 100 x 100 panel "P" whose
    paint routine fills it red and applies the shader "S" over its area.
*/
struct ShaderScript
{
    // The text of onInit is pasted between the creation of S and the paint routine, so it can use
    // S and has to end its own statements. Files have to be embedded before the script compiles,
    // because createShader looks up "main" while the script runs.
    explicit ShaderScript (std::initializer_list<std::pair<const char*, const char*>> files, const juce::String& onInit = {})
    {
        juce::ValueTree scripts ("ExternalScripts");

        for (auto [name, content] : files)
        {
            juce::ValueTree f ("Script");
            f.setProperty ("FileName", name, nullptr);
            f.setProperty ("Content", content, nullptr);
            scripts.appendChild (f, nullptr);
        }

        instrument.instrument.setEmbeddedScripts (scripts);

        // Both variables start at -1, which converts to true. A false appliedToNumber therefore
        // also shows that the paint routine has run.
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var P = Content.addPanel (\"P\", 0, 0);\n"
            "P.set (\"width\", 100); P.set (\"height\", 100);\n"
            "const var S = Content.createShader (\"main\");\n"
            "reg applied = -1; reg appliedToNumber = -1;\n" + onInit +
            "P.setPaintRoutine (function (g) { g.fillAll (0xFFFF0000); appliedToNumber = g.applyShader (5, [0, 0, 10, 10]);"
            " applied = g.applyShader (S, [0, 0, 100, 100]); });"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        // The tests read what the paint routine leaves behind, so the message loop gets 50 ms to
        // deliver the repaint before the constructor returns.
        instrument.evaluateLocked ("P.repaint()");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // Looks S up in the script at each call. The result is dereferenced unchecked, so the script
    // has to have compiled and S has to hold a shader.
    ScriptShader& shader()
    {
        return *dynamic_cast<ScriptShader*> (instrument.evaluateLocked ("S").getObject());
    }

    DrawActions::Handler& handler()
    {
        auto* panel = instrument.script->getContent()->getComponentById ("P");
        return *dynamic_cast<ScriptingApi::Content::ScriptPanel*> (panel)->getDrawActionHandler();
    }

    ScriptProcessorInstrument instrument;
};

// level() is defined only in the included file, and the include sits on a line of its own, which
// the reader replaces with that file's lines.
const char* mainShader = "#include \"common.glsl\"\nvoid main()\n{\n    fragColor = vec4 (level(), 0.0, 0.0, 1.0);\n}";
const char* commonShader = "float level() { return 0.5; }";

TEST (ScriptShader, ShaderFilesAreReadWithTheirExtensionAndIncludes)
{
    ShaderScript s ({ { "main.glsl", mainShader }, { "common.glsl", commonShader } });
    // "main" finds main.glsl. The included text is followed by one empty line: commonShader has no
    // line break at its end, yet two stand before "void main()".
    EXPECT_EQ (s.shader().getShaderCode(), juce::String (commonShader) + "\n\nvoid main()\n{\n    fragColor = vec4 (level(), 0.0, 0.0, 1.0);\n}");
    EXPECT_TRUE (s.shader().getFullCode().startsWith (ScriptShader::getHeader()));
    EXPECT_TRUE (s.shader().needsCompilation());
    EXPECT_TRUE (s.shader().getOpenGLStatistics().isVoid());
}

TEST (ScriptShader, IncludesThatFormACycleAreReadOnce)
{
    // Answers only to names with the extension, so both the "a" passed in and the "b" in the
    // include have to gain ".glsl" before they reach it.
    const ScriptShader::FileReader reader = [] (const juce::String& name) -> juce::String
    {
        if (name == "a.glsl") return "#include \"b\"\nfloat a;";
        if (name == "b.glsl") return "#include \"a.glsl\"\nfloat b;";
        return {};
    };

    // Reading a enters b, whose include of a adds no code, only the empty line that ends an
    // include. Then come "float b;", the empty line that ends b, and "float a;": four lines,
    // joined by "|".
    EXPECT_EQ (ScriptShader::readShaderFile (reader, "a").joinIntoString ("|"), "|float b;||float a;");
}

TEST (ScriptShader, PreprocessorDefinitionsComeFirstAndAnEmptyNameRemovesThem)
{
    ShaderScript s ({ { "main.glsl", "void main() {}" } }, "S.setPreprocessor (\"NUM\", 3); S.setPreprocessor (\"ON\", 1);\n");
    // Definitions stand before the header, in the order in which they were set.
    EXPECT_TRUE (s.shader().getFullCode().startsWith ("#define NUM 3\n#define ON 1\n" + ScriptShader::getHeader()));

    s.instrument.evaluateLocked ("S.setPreprocessor (\"\", 0)");
    EXPECT_TRUE (s.shader().getFullCode().startsWith (ScriptShader::getHeader()));
    // Definitions appear only in the full code; the shader code never contains them.
    EXPECT_EQ (s.shader().getShaderCode(), "void main() {}");
}

// The OpenGL thread reads the uniforms while the script goes on: an array a script changes or
// grows after handing it over must not be the one that thread reads, so the shader keeps the
// values it was given until the script sets them again.
TEST (ScriptShader, AnArrayUniformKeepsTheValuesItWasSetWith)
{
    ShaderScript s ({ { "main.glsl", "void main() {}" } },
                    "const var colour = [0.25, 0.5, 0.75];\nS.setUniformData (\"colour\", colour);\n");

    // One change overwrites an element in place and two grow the array, leaving the script with
    // [1.0, 0.5, 0.75, 2.0, 3.0] while the shader still holds three values.
    for (const auto* change : { "colour[0] = 1.0", "colour.push (2.0)", "colour.push (3.0)" })
        s.instrument.evaluateLocked (change);

    const auto stored = s.shader().getUniformData()["colour"];
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ (stored.size(), 3);
    EXPECT_EQ ((double) stored[0], 0.25);

    // Setting the uniform again takes a new copy, now with all five elements and the changed first
    // one.
    s.instrument.evaluateLocked ("S.setUniformData (\"colour\", colour)");
    EXPECT_EQ (s.shader().getUniformData()["colour"].size(), 5);
    EXPECT_EQ ((double) s.shader().getUniformData()["colour"][0], 1.0);
}

TEST (ScriptShader, ABufferUniformKeepsTheSamplesItWasSetWith)
{
    ShaderScript s ({ { "main.glsl", "void main() {}" } },
                    "const var b = Buffer.create (4);\nb[0] = 0.5;\nS.setUniformData (\"b\", b);\n");

    s.instrument.evaluateLocked ("b[0] = 1.0");

    auto* stored = juce::VariantBuffer::getBuffer (s.shader().getUniformData()["b"]);
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->size, 4);
    EXPECT_FLOAT_EQ (stored->buffer.getSample (0, 0), 0.5f);
}

// The script fills its buffer and sets it again while the OpenGL thread takes its copies of the
// uniforms: each buffer that thread reads holds one whole setting.
TEST (ScriptShader, ConcurrencyABufferUniformIsReadWhileTheScriptWritesAndSetsItAgain)
{
    ShaderScript s ({ { "main.glsl", "void main() {}" } },
                    "const var b = Buffer.create (64);\nS.setUniformData (\"b\", b);\n");

    auto& shader = s.shader();
    // Holding the script's value keeps the buffer alive while the thread below works on the raw
    // pointer.
    const auto source = s.instrument.evaluateLocked ("b");
    auto* buffer = juce::VariantBuffer::getBuffer (source);
    // This check has to come before the thread starts: returning early with a joinable std::thread
    // would terminate the program.
    ASSERT_NE (buffer, nullptr);
    std::atomic<bool> done { false };

    std::thread scriptThread ([&]
    {
        // Each pass fills all 64 samples with its own number, so a buffer that holds two different
        // numbers mixes two settings, such as 6 and 7.
        for (int i = 0; i < 2000; ++i)
        {
            for (int j = 0; j < buffer->size; ++j)
                buffer->buffer.setSample (0, j, (float) i);

            // The source is written and copied on this one thread, so the only thing both threads
            // touch is what the shader stores.
            shader.setUniformData ("b", source);
        }

        done = true;
    });

    int reads = 0, torn = 0;

    // Counting the passes keeps the test from succeeding without a single read.
    for (; ! done.load(); ++reads)
    {
        // The local copy owns the buffers it holds, so the sample pointer stays valid even if the
        // uniform is replaced meanwhile.
        const auto values = shader.getUniformData();

        if (auto* b = juce::VariantBuffer::getBuffer (values["b"]))
        {
            const auto* samples = b->buffer.getReadPointer (0);

            for (int j = 1; j < b->size; ++j)
            {
                if (samples[j] != samples[0])
                {
                    ++torn;
                    break;
                }
            }
        }
    }

    // The thread uses locals by reference, so it has to end before they go out of scope.
    scriptThread.join();
    EXPECT_GT (reads, 0);
    EXPECT_EQ (torn, 0);
}

TEST (ScriptShader, Base64CarriesTheCodeToAnotherShader)
{
    // T is created without a file, so its code can come only from the text, which carries the
    // includes already resolved. U gets text that cannot be decoded and stays empty.
    ShaderScript s ({ { "main.glsl", mainShader }, { "common.glsl", commonShader } },
                    "const var T = Content.createShader (\"\"); T.fromBase64 (S.toBase64());\n"
                    "const var U = Content.createShader (\"\"); U.fromBase64 (\"not base64 %%\");\n");
    auto* t = dynamic_cast<ScriptShader*> (s.instrument.evaluateLocked ("T").getObject());
    auto* u = dynamic_cast<ScriptShader*> (s.instrument.evaluateLocked ("U").getObject());
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getShaderCode(), s.shader().getShaderCode());
    EXPECT_EQ (u->getShaderCode(), "");
    EXPECT_EQ ((int) s.instrument.evaluateLocked ("S.GL_ONE_MINUS_SRC_ALPHA"), 771);
}

// The text form is JUCE's memory-block text of the zstd frame, as other tools write it:
// "<byte count>." and six bits per character, not RFC 4648 base64.
TEST (ScriptShader, Base64TextIsTheMemoryBlockFormOfTheCompressedCode)
{
    const juce::String code ("void main() { fragColor = vec4(1.0); }");
    juce::MemoryBlock compressed;
    // The byte count is compared further down, so these settings have to give a frame as long as
    // the one toBase64 writes.
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
    ASSERT_TRUE (compressor.compress (code, compressed).wasOk());
    const auto text = compressed.toBase64Encoding();

    // The text can stand in a script literal unescaped, as JUCE's encoding uses only letters,
    // digits, "." and "+".
    ShaderScript s ({ { "main.glsl", mainShader }, { "common.glsl", commonShader } },
                    "const var T = Content.createShader (\"\"); T.fromBase64 (\"" + text + "\");\n"
                    "const var written = T.toBase64();\n");
    auto* t = dynamic_cast<ScriptShader*> (s.instrument.evaluateLocked ("T").getObject());
    ASSERT_NE (t, nullptr);
    EXPECT_EQ (t->getShaderCode(), code);

    const auto written = s.instrument.evaluateLocked ("written").toString();
    // The number in front counts the compressed bytes, not the characters that follow.
    EXPECT_TRUE (written.startsWith (juce::String ((int) compressed.getSize()) + ".")) << written;

    juce::MemoryBlock decoded;
    ASSERT_TRUE (decoded.fromBase64Encoding (written)) << written;
    juce::String expanded;
    ASSERT_TRUE (compressor.expand (decoded, expanded).wasOk());
    EXPECT_EQ (expanded, code);
}

// A stored text whose frame holds bytes that are no UTF-8 text, or UTF-8 that spells characters
// in more bytes than they need, is refused like one that does not expand: held in the code, they
// would not come back whole from toBase64. Code in UTF-8 beyond ASCII is taken and comes back.
TEST (ScriptShader, AStoredTextOfBytesThatAreNoUTF8IsRefusedAndUTF8CodeComesBack)
{
    // Compresses raw bytes instead of a juce::String, so that malformed sequences reach the frame
    // unchanged.
    const auto textOf = [] (const juce::MemoryBlock& content)
    {
        juce::MemoryBlock frame;
        zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, 19);
        EXPECT_TRUE (compressor.compress (content, frame).wasOk());
        return frame.toBase64Encoding();
    };

    // The literals are split because a hex escape takes in every hex digit after it: "\x88"
    // followed directly by "c" would read as one longer escape.
    const char invalid[] = "void\xe0\x88" "cin() {}\n// \xd4\xdf" "1\n}";
    const auto utf8 = juce::String::fromUTF8 ("// \xc3\xbc" "ber\nvoid main() { fragColor = vec4 (1.0); }");

    // The second spells a character in three bytes where two would do.
    const char overlong[] = "void main() {} // \xe0\x88\x9a" "x";

    juce::ReferenceCountedObjectPtr<ScriptShader> shader (new ScriptShader (nullptr));
    // Starting from known code shows that a refused text leaves the shader as it was instead of
    // emptying it.
    shader->compileRawCode ("void main() {}");

    // One byte is taken off each size to leave out the literal's terminating zero.
    for (const auto& bytes : { juce::MemoryBlock (invalid, sizeof (invalid) - 1), juce::MemoryBlock (overlong, sizeof (overlong) - 1) })
    {
        shader->fromBase64 (textOf (bytes));
        EXPECT_EQ (shader->getShaderCode(), "void main() {}");
    }

    shader->fromBase64 (textOf (juce::MemoryBlock (utf8.toRawUTF8(), utf8.getNumBytesAsUTF8())));
    EXPECT_EQ (shader->getShaderCode(), utf8);

    juce::ReferenceCountedObjectPtr<ScriptShader> copy (new ScriptShader (nullptr));
    copy->fromBase64 (shader->toBase64());
    EXPECT_EQ (copy->getShaderCode(), utf8);
}

TEST (ScriptShader, WithoutAnOpenGLContextThePanelDrawsItsOtherActionsAndTheShaderSaysWhy)
{
    ShaderScript s ({ { "main.glsl", mainShader }, { "common.glsl", commonShader } });
    // The return value says whether the argument was a shader, not whether it was drawn: it is
    // true here although no context exists.
    EXPECT_TRUE ((bool) s.instrument.evaluateLocked ("applied"));
    EXPECT_FALSE ((bool) s.instrument.evaluateLocked ("appliedToNumber"));

    BorderPanel screen (&s.handler());
    screen.isUsingCustomImage = true;
    screen.setSize (100, 100);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    screen.paintEntireComponent (g, false);

    // The fill comes before the shader in the same paint routine, so red shows that the shader's
    // failure did not stop the other actions.
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xffff0000));
    EXPECT_FALSE (s.shader().isCompiled());
    EXPECT_EQ (s.shader().getErrorMessage (false), ScriptShader::noContextText);
    EXPECT_TRUE (s.shader().getErrorMessage (true).endsWith ("{GLSL::" + s.instrument.script->getId() + "::main}\n"))
        << s.shader().getErrorMessage (true);
    // A missing context is not a compile result: the shader goes on waiting to be compiled.
    EXPECT_TRUE (s.shader().needsCompilation());
}

TEST (ScriptShader, AnActionWhoseShaderIsGoneDrawsNothing)
{
    DrawActions::Handler handler;
    ScriptShader::Ptr shader (new ScriptShader (nullptr));
    ScriptedDrawActions::addShader action (&handler, shader.get(), { 0, 0, 10, 10 });
    // This releases the last owning reference. The action must not keep the shader alive, and has
    // to notice that it is gone when it performs.
    shader = nullptr;

    // The image starts out cleared to transparent, so a pixel of 0 means that nothing was drawn.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    action.perform (g);
    EXPECT_FALSE (action.getCachedBuffer().isValid());
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0u);
}

TEST (ScriptShader, ShadersTakePartInScreenshotsOnlyWhenCompiledWithTheCachedBuffer)
{
    ShaderScript s ({ { "main.glsl", "void main() {}" } }, "S.setEnableCachedBuffer (true);\n");
    EXPECT_GE (s.instrument.script->getContent()->getNumScreenshotListeners(), 1);

    // not compiled yet: nothing is pending, nothing to wait for
    s.shader().beginScreenshot();
    EXPECT_EQ (s.shader().waitForScreenshot(), 0);

    // Passing an empty result marks the shader as compiled without OpenGL, which lets the next
    // beginScreenshot take effect.
    s.shader().setCompileResult ({});
    s.shader().beginScreenshot();
    EXPECT_TRUE (s.shader().shouldUseCachedBuffer());

    const juce::Image readBack (juce::Image::RGB, 4, 4, true);
    // Hands over the image for the pending snapshot, which also ends the wait: the second call
    // further down finds none pending.
    s.shader().setCachedImage (readBack);
    EXPECT_FALSE (s.shader().getCachedImage().isValid());   // only while a snapshot renders

    ScriptShader::renderingScreenshot() = true;
    EXPECT_TRUE (s.shader().getCachedImage().isValid());
    // The flag is static and outlives the test, so leaving it on would affect every shader used
    // afterwards.
    ScriptShader::renderingScreenshot() = false;

    // a later draw without a pending snapshot lets the image go
    s.shader().setCachedImage (readBack);
    // With the flag on, an invalid image can only mean that it was dropped, not that it was
    // withheld outside a snapshot.
    ScriptShader::renderingScreenshot() = true;
    EXPECT_FALSE (s.shader().getCachedImage().isValid());
    ScriptShader::renderingScreenshot() = false;
}

} // namespace
} // namespace orvo::script_shader_tests
