/*
 * Turns shader files or packed text into an OpenGL program and fills panel areas with it. Script
 * calls only assemble source text and store settings; the real compilation waits for the first
 * draw() with an active context, and its outcome is kept as text in which empty means success.
 * While draw() fills, JUCE activates the program and calls back into passUniforms(), which
 * refreshes the built-in uniforms and sends all values. programLock is held over a whole draw and
 * uniformLock is taken inside it, so code that holds uniformLock must not ask for programLock.
 */
#include "scripting/components/ScriptShader.h"

#include "engine/foundation/compression/DictionaryProviderBase.h"
#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/processors/midi/MidiProcessor.h"

#include <cstring>

namespace orvo
{
namespace ScriptingObjects
{

namespace shader_helpers
{
    using V = juce::var;

    // The cast relies on the constructor registering these functions on a ScriptShader and on
    // nothing else.
    ScriptShader& shaderOf (ApiClass* a)    { return *static_cast<ScriptShader*> (a); }

    constexpr int compressionLevel = 19;

    // Gives "noise" and "noise.glsl" the same name, which the check for files already read depends
    // on. The test is case sensitive: "noise.GLSL" becomes "noise.GLSL.glsl".
    juce::String withExtension (const juce::String& fileName)
    {
        return fileName.endsWith (".glsl") ? fileName : fileName + ".glsl";
    }

    // Expands depth first, with one readFiles list shared by the whole recursion. If a includes b
    // and b includes a, then a and b are listed in turn and the second request for a returns
    // without adding text.
    void appendFile (const ScriptShader::FileReader& reader, const juce::String& fileName,
                     juce::StringArray& readFiles, juce::StringArray& lines)
    {
        const auto name = withExtension (fileName);

        // A cycle of includes would never end: every file is read once per shader.
        if (readFiles.contains (name))
            return;

        // Listed before its text is expanded; added afterwards, a file that includes itself would
        // recurse without end.
        readFiles.add (name);
        const auto text = reader != nullptr ? reader (name) : juce::String();

        if (! text.contains ("#include"))
        {
            lines.addLines (text);
            return;
        }

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // Only a directive at the very start of a line counts. An indented or commented-out
            // "#include" stays in the code as ordinary text.
            if (! line.startsWith ("#include"))
            {
                lines.add (line);
                continue;
            }

            auto included = line.fromFirstOccurrenceOf ("#include", false, false).trim();

            // Strips the quotes only as a pair: "noise" with quotes has 7 characters, and
            // substring (1, 6) leaves noise. The length check keeps a single quote character from
            // matching as both ends.
            if (included.length() >= 2 && included.startsWithChar ('"') && included.endsWithChar ('"'))
                included = included.substring (1, included.length() - 1);

            appendFile (reader, included, readFiles, lines);
            // An empty line follows each include, also one that was skipped as already read, so
            // line numbers count in the expanded text and not in the single files.
            lines.add ({});
        }
    }
}

using namespace shader_helpers;

//==============================================================================
ScriptShader::ScriptShader (ScriptEngineOwner* owner, const juce::String& fileName)
    : ConstScriptingObject (owner, 11)
{
    // These are OpenGL's own enum values, so passUniforms() can hand a script's number straight to
    // glBlendFunc().
    addConstant ("GL_ZERO", 0);
    addConstant ("GL_ONE", 1);
    addConstant ("GL_SRC_COLOR", 768);
    addConstant ("GL_ONE_MINUS_SRC_COLOR", 769);
    addConstant ("GL_DST_COLOR", 774);
    addConstant ("GL_ONE_MINUS_DST_COLOR", 775);
    addConstant ("GL_SRC_ALPHA", 770);
    addConstant ("GL_ONE_MINUS_SRC_ALPHA", 771);
    addConstant ("GL_DST_ALPHA", 772);
    addConstant ("GL_ONE_MINUS_DST_ALPHA", 773);
    addConstant ("GL_SRC_ALPHA_SATURATE", 776);

    addFunction1 ("setFragmentShader", [] (ApiClass* a, V file) -> V { shaderOf (a).setFragmentShader (file.toString()); return V::undefined(); });
    addFunction2 ("setUniformData", [] (ApiClass* a, V name, V value) -> V { shaderOf (a).setUniformData (name.toString(), value); return V::undefined(); });
    addFunction3 ("setBlendFunc", [] (ApiClass* a, V enabled, V s, V d) -> V { shaderOf (a).setBlendFunc ((bool) enabled, (int) s, (int) d); return V::undefined(); });
    addFunction1 ("fromBase64", [] (ApiClass* a, V text) -> V { shaderOf (a).fromBase64 (text.toString()); return V::undefined(); });
    addFunction0 ("toBase64", [] (ApiClass* a) -> V { return shaderOf (a).toBase64(); });
    addFunction0 ("getOpenGLStatistics", [] (ApiClass* a) -> V { return shaderOf (a).getOpenGLStatistics(); });
    addFunction1 ("setEnableCachedBuffer", [] (ApiClass* a, V flag) -> V { shaderOf (a).setEnableCachedBuffer ((bool) flag); return V::undefined(); });
    addFunction2 ("setPreprocessor", [] (ApiClass* a, V name, V value) -> V { shaderOf (a).setPreprocessor (name.toString(), value); return V::undefined(); });

    // Without a file name there is no program yet: draw() answers false and the compile result
    // stays at "uncompiled" until code is set and drawn.
    if (fileName.isNotEmpty())
        setFragmentShader (fileName);
}

ScriptShader::~ScriptShader()
{
    // Waits for a draw that is still using the program on the painting thread.
    const juce::ScopedLock sl (programLock);
    program.reset();
}

juce::Identifier ScriptShader::getObjectName() const
{
    static const juce::Identifier id ("ScriptShader");
    return id;
}

//==============================================================================
juce::String ScriptShader::getHeader()
{
    // pixelPos comes from JUCE's own shader preamble. With uOffset (-100, -60), uScale 2 and a
    // height of 100, the pixel (140, 80) becomes (20, 10) and, after the flip, (20, 90): y counts
    // upwards from the bottom. The line breaks around the defines are required, as a GLSL
    // directive needs its own line.
    return juce::String ("uniform float uScale;") + "uniform float iTime;" + "uniform vec2 iMouse;" + "uniform vec2 uOffset;"
         + "uniform vec3 iResolution;" + "vec2 _gl_fc()" + "{" + "vec2 p = vec2(pixelPos.x + uOffset.x," + "\tpixelPos.y + uOffset.y) / uScale;"
         + "p.y = iResolution.y - p.y;" + "return p;" + "}" + "\n" + "#define fragCoord _gl_fc()" + "\n" + "#define fragColor gl_FragColor" + "\n";
}

juce::StringArray ScriptShader::readShaderFile (const FileReader& reader, const juce::String& fileName)
{
    juce::StringArray lines, readFiles;
    appendFile (reader, fileName, readFiles, lines);
    return lines;
}

void ScriptShader::setFragmentShader (const juce::String& fileName)
{
    // Kept only to name the file in verbose error messages; fromBase64() does not change it.
    shaderFile = fileName;
    auto* owner = getScriptProcessor();

    // The raw owner pointer may be captured because the reader is used up within this call.
    // Without an owner the code is empty, and the program consists of the header alone.
    const FileReader reader = [owner] (const juce::String& name)
    {
        return owner != nullptr ? owner->getEmbeddedScript (name) : juce::String();
    };

    compileRawCode (readShaderFile (reader, fileName).joinIntoString ("\n"));
}

// Compiles nothing yet: it builds the source and marks it as pending for draw(). The definitions
// come first, so they apply to the header too. compileResult keeps the previous outcome until a
// draw replaces it.
void ScriptShader::compileRawCode (const juce::String& code)
{
    juce::String definitions;

    for (const auto& d : preprocessorDefinitions)
        definitions << "#define " << d.name.toString() << " " << d.value.toString() << "\n";

    // The line directive makes the compiler count the script's lines from 1 in its errors
    // (in GLSL the line after "#line n" is line n + 1).
    auto newProgram = std::make_unique<juce::OpenGLGraphicsContextCustomShader> (definitions + getHeader() + "#line 0\n" + code);

    juce::WeakReference<ScriptShader> weakThis (this);
    newProgram->onShaderActivated = [weakThis] (juce::OpenGLShaderProgram& p)
    {
        if (auto* s = weakThis.get())
            s->passUniforms (p);
    };

    // Taken only for the swap, after the text is built. The old program is destroyed under the
    // lock, so a draw cannot be in the middle of using it.
    const juce::ScopedLock sl (programLock);
    shaderCode = code;
    fullCode = definitions + getHeader() + code;
    program = std::move (newProgram);
    // iTime counts from here, so it restarts at 0 with each new code or changed definition.
    compileTime = juce::Time::getMillisecondCounterHiRes();
    compilationPending = true;
}

void ScriptShader::setUniformData (const juce::String& name, const juce::var& value)
{
    // A juce::Identifier cannot be made from empty text.
    if (name.isEmpty())
        return;

    // The OpenGL thread reads the values while the script goes on: an array or a buffer is kept
    // as a copy, so that a script writing into or growing its own never touches what is being
    // read. A stored copy is only ever replaced, so the thread's copies can share it.
    auto stored = value;

    if (value.isArray())
        stored = value.clone();
    else if (auto* b = juce::VariantBuffer::getBuffer (value))
        stored = juce::var (b->clone().get());

    // The copies are made before this point, which keeps the spin lock short: a thread waiting for
    // it burns processor time.
    const juce::SpinLock::ScopedLockType sl (uniformLock);
    uniformData.set (juce::Identifier (name), std::move (stored));
}

void ScriptShader::setBlendFunc (bool enabled, int s, int d)
{
    // No new compilation is needed, since passUniforms() reads these values at each draw. The
    // factors are passed on unchecked.
    blendingEnabled = enabled;
    sourceFactor = s;
    destinationFactor = d;
}

void ScriptShader::fromBase64 (const juce::String& text)
{
    // JUCE's memory-block text, the form the scripting layer writes bytes in everywhere; its
    // claimed size is checked before anything is allocated.
    juce::MemoryBlock decoded;

    // Each early return here leaves the current code and program untouched and reports nothing to
    // the script.
    if (text.isEmpty() || ! Base64Helpers::decodeMemoryBlock (text, decoded))
        return;

    juce::String code;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, compressionLevel);

    if (compressor.expand (decoded, code).failed())
        return;

    // Bytes that are no UTF-8 text, or characters written in more bytes than they need, would be
    // kept as they are, but JUCE counts a text's bytes by its characters: toBase64() would write
    // less than the code holds. Such a frame holds no code.
    const auto* raw = code.toRawUTF8();
    // The letter A written in the two bytes C1 81 has a strlen of 2, but JUCE counts it as one
    // byte, so the comparison below rejects it.
    const auto numBytes = std::strlen (raw);

    if (juce::CharPointer_UTF8::isValidString (raw, (int) numBytes) && code.getNumBytesAsUTF8() == numBytes)
        compileRawCode (code);
}

juce::String ScriptShader::toBase64() const
{
    // Packs the code with its includes expanded, but without the header and the preprocessor
    // definitions: whoever loads it gets the definitions set on that object instead.
    juce::MemoryBlock compressed;
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (zstd::ZCompressorBase::both, compressionLevel);
    compressor.compress (shaderCode, compressed);
    return compressed.toBase64Encoding();
}

juce::var ScriptShader::getOpenGLStatistics() const
{
    // makeStatistics() replaces the value on the painting thread. It is void until the first
    // compilation.
    const juce::ScopedLock sl (programLock);
    return statistics;
}

void ScriptShader::setEnableCachedBuffer (bool shouldBeEnabled)
{
    cachedBufferEnabled = shouldBeEnabled;
}

void ScriptShader::setPreprocessor (const juce::String& name, const juce::var& value)
{
    // An empty name removes all definitions at once. ("STEPS", 8) puts "#define STEPS 8" in front
    // of the header.
    if (name.isEmpty())
        preprocessorDefinitions.clear();
    else
        preprocessorDefinitions.set (juce::Identifier (name), value);

    // Starts from the stored code, whose includes are already expanded; the shader file is not
    // read again.
    compileRawCode (shaderCode);
}

//==============================================================================
bool ScriptShader::isCompiled() const
{
    const juce::ScopedLock sl (programLock);
    // The result starts as "uncompiled", so this is false before the first successful draw.
    return compileResult.isEmpty();
}

void ScriptShader::setCompileResult (const juce::String& result)
{
    const juce::ScopedLock sl (programLock);
    compileResult = result;
}

juce::String ScriptShader::getErrorMessage (bool verbose) const
{
    const juce::ScopedLock sl (programLock);

    if (! verbose)
        return compileResult;

    juce::String processorId;

    if (auto* owner = getScriptProcessor())
        if (auto* processor = owner->getScriptMidiProcessor())
            processorId = processor->getId();

    juce::String message;

    // Tags each non-empty line: "0:3: error" becomes "0:3: error{GLSL::id::file}". The id stays
    // empty without an owner or processor, and a successful compilation gives empty text.
    for (const auto& line : juce::StringArray::fromLines (compileResult))
        if (line.isNotEmpty())
            message << line << "{GLSL::" << processorId << "::" << shaderFile << "}\n";

    return message;
}

void ScriptShader::makeStatistics()
{
    auto* object = new juce::DynamicObject();

    // The OpenGL queries below need a context that is current on this thread.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        object->setProperty ("VersionString", "0.0");
        object->setProperty ("Major", 0);
        object->setProperty ("Minor", 0);
        object->setProperty ("Vendor", "Inactive");
        object->setProperty ("Renderer", "Inactive");
        object->setProperty ("GLSL Version", "0.0.0");
    }
    else
    {
        using namespace juce::gl;
        auto text = [] (GLenum e) { auto* s = glGetString (e); return s != nullptr ? juce::String ((const char*) s) : juce::String(); };

        const auto version = text (GL_VERSION);
        GLint major = 0, minor = 0;
        glGetIntegerv (GL_MAJOR_VERSION, &major);
        glGetIntegerv (GL_MINOR_VERSION, &minor);

        // Contexts before OpenGL 3.0 do not know the two version queries and raise an error. The
        // numbers then come from the text: "2.1 build 5" is cut to "2.1" and gives 2 and 1.
        if (glGetError() != GL_NO_ERROR)
        {
            const auto number = version.upToFirstOccurrenceOf (" ", false, false);
            major = number.upToFirstOccurrenceOf (".", false, false).getIntValue();
            minor = number.fromFirstOccurrenceOf (".", false, false).getIntValue();
        }

        object->setProperty ("VersionString", version);
        object->setProperty ("Major", (int) major);
        object->setProperty ("Minor", (int) minor);
        object->setProperty ("Vendor", text (GL_VENDOR));
        object->setProperty ("Renderer", text (GL_RENDERER));
        object->setProperty ("GLSL Version", juce::OpenGLShaderProgram::getLanguageVersion());
    }

    // draw() already holds this lock when it calls here, which works because juce::CriticalSection
    // is re-entrant.
    const juce::ScopedLock sl (programLock);
    statistics = juce::var (object);
}

void ScriptShader::setGlobalBounds (juce::Rectangle<int> newGlobalBounds, float newScaleFactor, juce::Rectangle<int> newDrawingArea)
{
    // The three values change under one lock, so updateBuiltInUniforms() never mixes the bounds of
    // two layouts.
    const juce::SpinLock::ScopedLockType sl (uniformLock);
    globalBounds = newGlobalBounds.toFloat();
    scaleFactor = newScaleFactor;
    drawingArea = newDrawingArea.toFloat();
}

void ScriptShader::updateBuiltInUniforms()
{
    const juce::SpinLock::ScopedLockType sl (uniformLock);

    // The fragment positions are physical pixels of the whole context: the offset moves the
    // drawing area's corner to the origin, so fragCoord counts from the area's corner.
    const auto s = scaleFactor;
    // The four names set here are overwritten at each draw, so a script's own values for them do
    // not last. With the global corner at (200, 100), an area at (10, 20) and scale 2, uOffset is
    // (-220, -140). iResolution stays unscaled, matching fragCoord after its division by uScale.
    uniformData.set ("iTime", (float) ((juce::Time::getMillisecondCounterHiRes() - compileTime) * 0.001));
    uniformData.set ("uOffset", juce::Array<juce::var> { -(globalBounds.getX() + drawingArea.getX() * s), -(globalBounds.getY() + drawingArea.getY() * s) });
    uniformData.set ("iResolution", juce::Array<juce::var> { drawingArea.getWidth(), drawingArea.getHeight(), 1.0f });
    uniformData.set ("uScale", s);
}

void ScriptShader::passUniforms (juce::OpenGLShaderProgram& p)
{
    // The renderer sets its own blend state when it fills with the program; the shader's
    // blend function is set here, once the program is active and just before its quads draw.
    if (blendingEnabled)
    {
        using namespace juce::gl;
        glEnable (GL_BLEND);
        glBlendFunc ((GLenum) sourceFactor.load(), (GLenum) destinationFactor.load());
    }

    // Must come before the copy is taken, or the program would get the previous draw's time and
    // offset. Sending from a copy leaves the spin lock free while the OpenGL calls run.
    updateBuiltInUniforms();
    const auto values = getUniformData();

    for (const auto& u : values)
    {
        const auto* name = u.name.toString().toRawUTF8();
        const auto& v = u.value;

        if (auto* a = v.getArray())
        {
            auto at = [a] (int i) { return (GLfloat) (double) a->getReference (i); };

            // Two to four numbers become a vec2, vec3 or vec4; arrays of other sizes are dropped
            // without a message.
            switch (a->size())
            {
                case 2: p.setUniform (name, at (0), at (1)); break;
                case 3: p.setUniform (name, at (0), at (1), at (2)); break;
                case 4: p.setUniform (name, at (0), at (1), at (2), at (3)); break;
                default: break;
            }
        }
        else if (v.isDouble())
        {
            p.setUniform (name, (GLfloat) (double) v);
        }
        else if (v.isInt() || v.isInt64() || v.isBool())
        {
            // The stored type picks the call: an integer 1 is sent as an int, a double 1.0 as a
            // float. The uniform's declaration in the shader has to match.
            p.setUniform (name, (GLint) (int) v);
        }
        else if (auto* b = juce::VariantBuffer::getBuffer (v))
        {
            // Sends the buffer's first channel as a float array of b->size elements.
            p.setUniform (name, b->buffer.getWritePointer (0), (GLsizei) b->size);
        }
    }
}

juce::NamedValueSet ScriptShader::getUniformData() const
{
    const juce::SpinLock::ScopedLockType sl (uniformLock);
    return uniformData;
}

bool ScriptShader::draw (juce::Graphics& g, juce::Rectangle<int> area)
{
    // Held until the fill is done, so compileRawCode() on another thread waits and cannot replace
    // the program during the draw.
    const juce::ScopedLock sl (programLock);

    if (program == nullptr)
        return false;

    // JUCE answers an empty failure where no OpenGL context paints, which would read as a
    // successful compilation: such a draw reports why and leaves the code to compile later.
    if (juce::OpenGLContext::getCurrentContext() == nullptr)
    {
        // Only pending code gets this report; the result of a program that was already compiled is
        // kept.
        if (compilationPending)
            compileResult = noContextText;

        return false;
    }

    if (compilationPending)
    {
        makeStatistics();
        const auto r = program->checkCompilation (g.getInternalContext());
        // A failure without a message gets a text of its own, as an empty result would read as
        // success.
        compileResult = r.wasOk() ? juce::String() : (r.getErrorMessage().isNotEmpty() ? r.getErrorMessage() : juce::String ("The shader did not compile"));
        // Cleared after a failure as well, so broken code is not compiled again at each paint but
        // only after compileRawCode() ran again.
        compilationPending = false;
    }

    if (compileResult.isNotEmpty())
        return false;

    using namespace juce::gl;
    // passUniforms() may change the blend state during the fill, so it is read beforehand to be
    // put back for what the context paints next.
    const bool wasBlending = glIsEnabled (GL_BLEND) == GL_TRUE;
    GLint previousSource = GL_ONE, previousDestination = GL_ZERO;
    glGetIntegerv (GL_BLEND_SRC_ALPHA, &previousSource);
    glGetIntegerv (GL_BLEND_DST_ALPHA, &previousDestination);

    program->fillRect (g.getInternalContext(), area);

    // Restored whatever the flag says now: the script may have changed it during the draw.
    if (! wasBlending)
        glDisable (GL_BLEND);

    glBlendFunc ((GLenum) previousSource, (GLenum) previousDestination);

    return true;
}

//==============================================================================
void ScriptShader::setCachedImage (const juce::Image& image)
{
    // The exchange clears the request and tells in one step whether there was one: the first image
    // after beginScreenshot() is kept and ends the wait, while a call without a request drops the
    // stored image.
    if (screenshotPending.exchange (false))
        cachedImage = image;
    else
        cachedImage = {};
}

juce::Image ScriptShader::getCachedImage() const
{
    // Outside of snapshot rendering the caller gets a null image, even if one is stored.
    return renderingScreenshot().load() ? cachedImage : juce::Image();
}

std::atomic<bool>& ScriptShader::renderingScreenshot()
{
    // One flag shared by all shaders.
    static std::atomic<bool> flag { false };
    return flag;
}

void ScriptShader::beginScreenshot()
{
    // No request is made for a shader that did not compile or has no cached buffer enabled;
    // waitForScreenshot() then returns 0 at once.
    screenshotPending = isCompiled() && cachedBufferEnabled;
}

int ScriptShader::waitForScreenshot()
{
    int waited = 0;

    // Polls in steps of 200 ms: an image that arrives after 450 ms gives 600. After 2000 ms it
    // gives up with the request still set. The calling thread is blocked meanwhile, so
    // setCachedImage() has to come from another one.
    while (screenshotPending && waited < 2000)
    {
        juce::Thread::sleep (200);
        waited += 200;
    }

    return waited;
}

} // namespace ScriptingObjects
} // namespace orvo
