/*
 * Replays a recorded shader draw and can copy the drawn pixels back from the OpenGL frame buffer.
 * perform() paints the shader's stored image while a screenshot renders; otherwise it draws live
 * and hands the new image to the shader for a later screenshot. Handler and shader are held
 * weakly, so an action that outlives either draws nothing.
 */
#include "scripting/components/ShaderDrawAction.h"

namespace orvo::ScriptedDrawActions
{

addShader::addShader (DrawActions::Handler* h, ScriptingObjects::ScriptShader* s, juce::Rectangle<int> a)
    : handler (h), shader (s), area (a)
{
}

void addShader::perform (juce::Graphics& g)
{
    auto* h = handler.get();
    auto* s = shader.get();

    if (h == nullptr || s == nullptr)
        return;

    const auto scale = h->getScaleFactor();

    // Snapshots are not rendered through OpenGL: they show what the last read-back kept.
    if (ScriptingObjects::ScriptShader::renderingScreenshot().load())
    {
        if (auto image = s->getCachedImage(); image.isValid())
        {
            // Scaling comes before the translation, so the position is not divided: at a scale of
            // 2, a 200 pixel wide image covers 100 units from the area's left edge.
            g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale).translated (area.getPosition().toFloat()), false);
            return;
        }
    }

    s->setGlobalBounds (h->getGlobalBounds(), scale, area);
    // Cleared first, so that a failed draw or a switched-off buffer hands on a null image, not an
    // old one.
    cachedBuffer = {};

    if (s->draw (g, area) && s->shouldUseCachedBuffer())
        readBack();

    s->setCachedImage (cachedBuffer);
}

void addShader::readBack()
{
    auto r = area;
    handler->getBoundsForShader (r);

    if (r.isEmpty())
        return;

    using namespace juce::gl;
    // Four bytes per pixel keep each row a multiple of four, so OpenGL's default row alignment
    // adds no padding.
    juce::HeapBlock<juce::uint8> bgra ((size_t) r.getWidth() * (size_t) r.getHeight() * 4, true);

    glFlush();
    glReadPixels (r.getX(), r.getY(), r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, bgra.get());

    cachedBuffer = juce::Image (juce::Image::RGB, r.getWidth(), r.getHeight(), true);
    juce::Image::BitmapData data (cachedBuffer, juce::Image::BitmapData::writeOnly);

    // OpenGL counts rows from the bottom.
    for (int y = 0; y < r.getHeight(); ++y)
    {
        // With a height of 3, image row 0 takes source row 2.
        const auto* source = bgra.get() + (size_t) (r.getHeight() - 1 - y) * (size_t) r.getWidth() * 4;

        for (int x = 0; x < r.getWidth(); ++x)
        {
            auto* pixel = data.getPixelPointer (x, y);
            pixel[0] = source[x * 4 + 0];
            pixel[1] = source[x * 4 + 1];
            pixel[2] = source[x * 4 + 2];
        }
    }
}

} // namespace orvo::ScriptedDrawActions
