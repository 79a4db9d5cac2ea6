#pragma once

#include "scripting/components/ScreenshotListener.h"
#include "language/interpreter/ScriptingObject.h"

#include <juce_opengl/juce_opengl.h>

#include <functional>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "ScriptShader" object, made by Content.createShader (fileName): one OpenGL
    fragment shader for the scripted interface.

    A script loads its code from a shader file of the project (with "#include" of further
    files), sets uniforms, preprocessor definitions and a blend function, and hands it to a
    panel's graphics ("applyShader"). The panel's shader draw action compiles it on the thread
    that paints through OpenGL at the first draw and then fills its area with it. The code is
    wrapped into a fixed header that provides fragCoord, iTime, uOffset, uScale and iResolution.

    Script methods run on the script or message thread, drawing on the painting thread: the
    code, the program and the uniforms are kept apart by the object's locks.
*/
class ScriptShader  : public ConstScriptingObject,
                      public ScreenshotListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptShader>;

    /** The compile result of a shader that was never compiled. */
    static constexpr const char* uncompiledText = "uncompiled";

    /** The report of a shader drawn where no OpenGL context paints. */
    static constexpr const char* noContextText = "The shader is not drawn through an OpenGL context: enable OpenGL for the interface";

    /** Reads a shader file through the texts the script owner embeds; missing files read as
        empty text. Includes are expanded in place; a file that includes itself, directly or
        through others, is included once only.
    */
    using FileReader = std::function<juce::String (const juce::String& fileName)>;

    ScriptShader (ScriptEngineOwner* owner, const juce::String& fileName = {});
    ~ScriptShader() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override      { return true; }

    //==============================================================================
    void setFragmentShader (const juce::String& fileName);
    void setUniformData (const juce::String& name, const juce::var& value);
    void setBlendFunc (bool enabled, int sourceFactor, int destinationFactor);
    void fromBase64 (const juce::String& text);
    juce::String toBase64() const;
    juce::var getOpenGLStatistics() const;
    void setEnableCachedBuffer (bool shouldBeEnabled);
    void setPreprocessor (const juce::String& name, const juce::var& value);

    //==============================================================================
    /** Wraps the code into the definitions and the header and makes a new program of it. */
    void compileRawCode (const juce::String& code);

    /** The header put in front of every shader code. */
    static juce::String getHeader();

    /** The lines of a shader file with its includes expanded. */
    static juce::StringArray readShaderFile (const FileReader& reader, const juce::String& fileName);

    bool isCompiled() const;
    bool needsCompilation() const noexcept          { return compilationPending.load(); }
    void setCompileResult (const juce::String& result);

    /** The compile result; verbose: each line followed by "{GLSL::processor::file}". */
    juce::String getErrorMessage (bool verbose) const;

    /** Records the OpenGL version data of the current context, or the inactive defaults. */
    void makeStatistics();

    void setGlobalBounds (juce::Rectangle<int> globalBounds, float scaleFactor, juce::Rectangle<int> drawingArea);

    /** Compiles when the code changed and fills the area with the program: the body of the
        shader draw action, on the thread that paints. Without an OpenGL context it draws
        nothing and reports why in the compile result. True when the area was filled.
    */
    bool draw (juce::Graphics& g, juce::Rectangle<int> area);

    bool isBlendingEnabled() const noexcept         { return blendingEnabled; }
    int getSourceFactor() const noexcept            { return sourceFactor; }
    int getDestinationFactor() const noexcept       { return destinationFactor; }

    bool shouldUseCachedBuffer() const noexcept     { return cachedBufferEnabled || screenshotPending; }
    void setCachedImage (const juce::Image& image);
    juce::Image getCachedImage() const;

    /** The uniform values the program gets: the script's and the built-in ones. */
    juce::NamedValueSet getUniformData() const;

    const juce::String& getShaderCode() const noexcept  { return shaderCode; }
    const juce::String& getFullCode() const noexcept    { return fullCode; }

    //==============================================================================
    void beginScreenshot() override;
    int waitForScreenshot() override;

    /** True while a snapshot of the interface is rendered (drawn without OpenGL). */
    static std::atomic<bool>& renderingScreenshot();

private:
    void updateBuiltInUniforms();
    void passUniforms (juce::OpenGLShaderProgram& program);

    juce::String shaderFile, shaderCode, fullCode;
    juce::NamedValueSet uniformData, preprocessorDefinitions;
    juce::String compileResult { uncompiledText };
    juce::var statistics;
    std::unique_ptr<juce::OpenGLGraphicsContextCustomShader> program;
    std::atomic<bool> compilationPending { false };
    double compileTime = 0.0;

    juce::Rectangle<float> globalBounds, drawingArea;
    float scaleFactor = 1.0f;

    // Set by the script, read by the OpenGL thread as it draws.
    std::atomic<bool> blendingEnabled { false };
    std::atomic<int> sourceFactor { 770 };          // GL_SRC_ALPHA
    std::atomic<int> destinationFactor { 771 };     // GL_ONE_MINUS_SRC_ALPHA

    bool cachedBufferEnabled = false;
    std::atomic<bool> screenshotPending { false };
    juce::Image cachedImage;

    juce::CriticalSection programLock;      // the code, the program, the compile result
    juce::SpinLock uniformLock;             // the uniform values

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptShader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptShader)
};

} // namespace ScriptingObjects
} // namespace orvo
