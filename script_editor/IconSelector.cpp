/*
 * Offers the icons of a path factory picked elsewhere through a shared juce::Value. A change of
 * that value reaches valueChanged, which looks the id up among the preview's factories, remembers
 * the factory and refills the icon box; a choice in the box then makes Content rebuild and repaint
 * its path. Both steps reach the factory through getCurrentFactory, which checks the remembered
 * pointer against the shared list before it is used.
 */
#include "script_editor/IconSelector.h"

#include "engine/markdown/MarkdownPreview.h"

namespace orvo
{

IconSelector::IconSelector (juce::Value& factoryIdValue, MarkdownPreview* preview)
    : juce::PropertyComponent ("Icon", 120),
      previewComponent (preview),
      content (*this)
{
    factoryId.referTo (factoryIdValue);
    factoryId.addListener (this);
    addAndMakeVisible (content);
}

IconSelector::~IconSelector()
{
    factoryId.removeListener (this);
}

MarkdownParser::GlobalPathProvider* IconSelector::findGlobalPathProvider (MarkdownPreview* preview)
{
    if (preview == nullptr)
        return nullptr;

    for (auto* p : preview->getRenderer().getImageProviders())
        if (auto* g = dynamic_cast<MarkdownParser::GlobalPathProvider*> (p))
            return g;

    return nullptr;
}

juce::String IconSelector::getIconName() const
{
    return content.iconBox.getSelectedId() != 0 ? content.iconBox.getText() : juce::String();
}

void IconSelector::valueChanged (juce::Value&)
{
    const auto id = factoryId.toString();
    currentId = id;

    // An empty id keeps the previous factory and its list in the box.
    if (id.isEmpty())
        return;

    // The safe pointer is null once the preview is gone; the cast and the lookup pass that on as
    // no provider.
    if (auto* provider = findGlobalPathProvider (dynamic_cast<MarkdownPreview*> (previewComponent.getComponent())))
    {
        for (auto* f : provider->getFactories())
        {
            if (f->getId() == id)
            {
                currentFactory = f;
                break;
            }
        }
    }

    // The notice comes later, when the new list is in; comboBoxChanged then finds nothing selected
    // and clears the old icon's path.
    content.iconBox.clear (juce::sendNotificationAsync);

    // Item ids start at 1 because a combo box uses 0 for no selection, which getIconName and
    // updatePath test for.
    if (auto* factory = getCurrentFactory())
        content.iconBox.addItemList (factory->getIds(), 1);
}

//==============================================================================
IconSelector::Content::Content (IconSelector& p)
    : parent (p)
{
    iconBox.setTextWhenNothingSelected ("Select a icon factory");
    iconBox.setTextWhenNoChoicesAvailable ("Select a icon factory");
    sizeBox.addItemList ({ "32px", "48px", "64px", "full" }, 1);
    sizeBox.setSelectedId (1, juce::dontSendNotification);

    iconBox.addListener (this);
    addAndMakeVisible (iconBox);
    addAndMakeVisible (sizeBox);
}

void IconSelector::Content::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
    g.setColour (juce::Colours::white);
    g.fillPath (path);
}

void IconSelector::Content::resized()
{
    auto b = getLocalBounds().toFloat();
    iconBox.setBounds (b.removeFromTop (24.0f).toNearestInt());
    sizeBox.setBounds (b.removeFromTop (24.0f).toNearestInt());
    pathArea = b.reduced (5.0f);
    pathArea.setSize (juce::jmax (0.0f, pathArea.getWidth()), juce::jmax (0.0f, pathArea.getHeight()));
    updatePath();
}

void IconSelector::Content::comboBoxChanged (juce::ComboBox*)
{
    updatePath();
    repaint();
}

void IconSelector::Content::updatePath()
{
    path.clear();

    auto* factory = parent.getCurrentFactory();

    if (factory == nullptr || iconBox.getSelectedId() == 0)
        return;

    path = factory->createPath (iconBox.getText());
    PathFactory::scalePath (path, pathArea);
}

} // namespace orvo
