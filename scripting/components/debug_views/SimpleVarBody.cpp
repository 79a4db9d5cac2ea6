#include "scripting/components/debug_views/SimpleVarBody.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "scripting/engine/debug/DebugableObjectBase.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace orvo
{

SimpleVarBody::SimpleVarBody (const juce::var& v)
    : value (v),
      text (getDisplayText (v))
{}

juce::String SimpleVarBody::getDisplayText (const juce::var& v)
{
    if (auto* d = dynamic_cast<DebugableObjectBase*> (v.getObject()))
        return d->getDebugName();

    return v.toString();
}

std::unique_ptr<juce::Component> SimpleVarBody::createJsonViewer (const juce::var& v)
{
    if (v.getDynamicObject() == nullptr && ! v.isArray())
        return {};

    auto viewer = std::make_unique<JSONEditor> (v.clone());
    viewer->setSize (600, 400);
    viewer->setName ("JSON Viewer");
    return viewer;
}

void SimpleVarBody::paint (juce::Graphics& g)
{
    g.setFont (LatoFonts::getBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

void SimpleVarBody::mouseDown (const juce::MouseEvent&)
{
    auto* tile = findParentComponentOfClass<FloatingTile>();

    if (tile == nullptr)
        return;

    if (auto viewer = createJsonViewer (value))
        tile->showComponentInPopup (viewer.release(), this, { getWidth() / 2, getHeight() });
}

} // namespace orvo
