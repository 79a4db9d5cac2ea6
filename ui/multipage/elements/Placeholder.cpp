#include "ui/multipage/elements/Placeholder.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/State.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

using simple_css::ComponentStyleProperties;

DummyContent::DummyContent (Dialog& d, const juce::var& description)
    : PlaceholderContentBase (d, description),
      contentType (description[PropertyId::ContentType].toString())
{
}

void DummyContent::postInit()
{
    if (auto* s = rootDialog.getState(); s != nullptr && s->placeholderContentCreator)
    {
        if (auto* c = s->placeholderContentCreator (contentType))
        {
            ownedComponent.reset (c);
            addAndMakeVisible (*c);
            resized();
        }
    }
}

void DummyContent::resized()
{
    if (ownedComponent != nullptr)
        ownedComponent->setBounds (getLocalBounds());
}

void DummyContent::paint (juce::Graphics& g)
{
    if (ownedComponent != nullptr)
        return;

    g.fillAll (juce::Colours::white.withAlpha (0.1f));
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawRect (getLocalBounds(), 1);
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::plain));
    g.drawText ("Placeholder for " + contentType, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
template <typename DefaultContent>
Placeholder<DefaultContent>::Placeholder (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    const juce::Identifier type (description[PropertyId::ContentType].toString().isEmpty()
                                     ? juce::String ("-") : description[PropertyId::ContentType].toString());

    for (const auto& [name, create] : d.contentTypes)
    {
        if (name != type || ! create)
            continue;

        if (auto* c = create (d, description))
        {
            if (auto* asContent = dynamic_cast<PlaceholderContentBase*> (c))
                content.reset (asContent);
            else
                delete c;
        }

        break;
    }

    if (content == nullptr)
        content = std::make_unique<DefaultContent> (d, description);

    auto& component = dynamic_cast<juce::Component&> (*content);
    ComponentStyleProperties::setInlineStyle (*this, "display:flex;min-height:32px;width:100%;");
    ComponentStyleProperties::setInlineStyle (component, "width:100%;height:100%;");
    addFlexItem (component);
    setSize (w, 0);
}

template <typename DefaultContent>
Placeholder<DefaultContent>::~Placeholder()
{
    removeFlexItem (dynamic_cast<juce::Component&> (*content));
}

template class Placeholder<DummyContent>;

//==============================================================================
Type::Type (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description),
      typeName (description[PropertyId::Type].toString())
{
    setSize (w, 42);
    setElementInlineStyle ("background-color: red; height: 38px;width: 100%;");
    icon = d.createPath ({});

    if (! icon.isEmpty())
        icon.applyTransform (icon.getTransformToScaleToFit ({ 76.0f, 6.0f, 20.0f, 20.0f }, true));
}

void Type::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (1);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (13.0f));
    g.drawText ("Type", area, juce::Justification::centredLeft);

    g.setColour (rootDialog.getStyleData().textColour);
    g.setFont (juce::Font (14.0f));
    g.drawText (typeName, getLocalBounds().withTrimmedLeft (getHeight() + 70).reduced (1), juce::Justification::centredLeft);
    g.fillPath (icon);
}

void Type::resized()
{
    if (auto* b = getHelpButton())
    {
        const auto side = juce::jmax (0, getHeight() - 10);
        b->setBounds (juce::Rectangle<int> (getWidth() - side, 0, side, side).reduced (3));
    }
}

juce::Result Type::checkGlobalState (const juce::var&)
{
    if (typeName.isEmpty())
        return juce::Result::fail ("Must define Type property");

    writeState (typeName);
    return juce::Result::ok();
}

juce::Array<std::pair<juce::Identifier, juce::var>> Type::getDefaultProperties() const
{
    return { { PropertyId::ID, "Type" } };
}

} // namespace orvo::multipage::factory
