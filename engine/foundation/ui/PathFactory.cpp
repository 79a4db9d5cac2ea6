#include "engine/foundation/ui/PathFactory.h"

#include <cmath>

namespace orvo
{

namespace
{
    bool isZeroOrNormal (float v) noexcept
    {
        const auto kind = std::fpclassify (v);
        return kind == FP_ZERO || kind == FP_NORMAL;
    }

    bool isMadeOfZeroOrNormal (juce::Rectangle<float> r) noexcept
    {
        return isZeroOrNormal (r.getX()) && isZeroOrNormal (r.getY())
            && isZeroOrNormal (r.getWidth()) && isZeroOrNormal (r.getHeight());
    }
}

//==============================================================================
// The link form that the documentation uses for its links, so that an icon can be named by
// the same text as its page.
juce::String PathFactory::toLinkForm (const juce::String& text)
{
    auto s = text.removeCharacters ("():,;?");

    if (s.isNotEmpty() && s.endsWithChar ('/'))
        s = s.upToLastOccurrenceOf ("/", false, false);

    return s.replace (".md", "")
            .replace (" ", "-")
            .toLowerCase();
}

//==============================================================================
PathFactory::Description::Description (const juce::String& name, const juce::String& descriptionText)
    : id (toLinkForm (name)),
      description (descriptionText)
{
}

PathFactory::KeyMapping::KeyMapping (const juce::String& name, int keyCode, int modifierFlags)
    : id (toLinkForm (name)),
      key (keyCode, juce::ModifierKeys (modifierFlags), 0)
{
}

//==============================================================================
bool PathFactory::scalePath (juce::Path& path, juce::Rectangle<float> area)
{
    if (! isValidPathArea (path, area))
        return false;

    // JUCE leaves a path whose bounds have no width or no height where it is, so a line would
    // be reported as fitted while it lies anywhere.
    if (! path.isEmpty() && path.getBounds().isEmpty())
        return false;

    // The bounds step over a NaN that is not the first point, and a tiny shape can need a scale
    // beyond float range: only a result made of numbers is taken.
    auto scaled = path;
    scaled.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);

    if (! hasOnlyFinitePoints (scaled))
        return false;

    path.swapWithPath (scaled);
    return true;
}

bool PathFactory::hasOnlyFinitePoints (const juce::Path& p)
{
    for (juce::Path::Iterator it (p); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::cubicTo:         if (! std::isfinite (it.x3) || ! std::isfinite (it.y3)) return false; [[fallthrough]];
            case juce::Path::Iterator::quadraticTo:     if (! std::isfinite (it.x2) || ! std::isfinite (it.y2)) return false; [[fallthrough]];
            case juce::Path::Iterator::startNewSubPath:
            case juce::Path::Iterator::lineTo:          if (! std::isfinite (it.x1) || ! std::isfinite (it.y1)) return false; break;
            case juce::Path::Iterator::closePath:
            default:                                    break;
        }
    }

    return true;
}

bool PathFactory::scalePathToComponent (juce::Path& path, const juce::Component* component, float padding)
{
    if (component == nullptr)
        return false;

    return scalePath (path, component->getLocalBounds().toFloat().reduced (padding));
}

bool PathFactory::isValidPathArea (const juce::Path& path, juce::Rectangle<float> area)
{
    return isMadeOfZeroOrNormal (path.getBounds())
        && area.getWidth() > 0.0f && area.getHeight() > 0.0f
        && isMadeOfZeroOrNormal (area);
}

} // namespace orvo
