/*
 * Draws a dark page whose text starts 150 pixels down with 40 pixel side margins, so a 480 pixel
 * wide page gives it 400. Painting colours a copy, so the stored text keeps its own attributes.
 */
#include "engine/main_controller/settings/AboutPage.h"

namespace orvo
{

AboutPage::AboutPage()
    : checkUpdateButton (std::make_unique<juce::TextButton> ("Check Updates"))
{
    addAndMakeVisible (*checkUpdateButton);
    checkUpdateButton->addListener (this);
}

AboutPage::~AboutPage()
{
    checkUpdateButton->removeListener (this);
}

void AboutPage::refreshText()
{
    infoData.clear();
    repaint();
}

void AboutPage::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));

    auto text = infoData;
    text.setColour (juce::Colours::white.withAlpha (0.4f));
    text.draw (g, juce::Rectangle<float> (40.0f, 150.0f, (float) getWidth() - 80.0f, (float) getHeight() - 150.0f));
}

} // namespace orvo
