#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A dark page with an attributed text area, kept for an about screen of the settings; the
    text is cleared on every layout, so it shows an empty area.
*/
class AboutPage  : public juce::Component,
                   public juce::Button::Listener
{
public:
    AboutPage();
    ~AboutPage() override;

    /** Does what the layout does: clears the text and repaints. */
    void refreshText();

    void buttonClicked (juce::Button*) override     {}
    void paint (juce::Graphics& g) override;
    void resized() override                         { refreshText(); }

private:
    juce::AttributedString infoData;
    juce::String userEmail;
    juce::Image aboutHeader;
    std::unique_ptr<juce::TextButton> checkUpdateButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPage)
};

} // namespace orvo
