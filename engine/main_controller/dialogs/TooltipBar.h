#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

/** A thin bar that shows the tooltip of the control under the mouse.

    It replaces floating tooltip windows inside a ModalBaseWindow: every 30 ms it looks at the
    component under the mouse and, when that component lies in the same modal base window as
    the bar and has a tooltip, shows the text. After the mouse leaves, the text stays for about
    a second and fades out. The drawing goes through LookAndFeelMethods so that projects can
    restyle the bar; the floating-tile tooltip panel creates it.
*/
class TooltipBar  : public juce::Component,
                    private juce::Timer
{
public:
    enum ColourIds
    {
        iconColourId = 1,
        textColourId = 16,
        backgroundColourId = 256
    };

    /** The drawing of the bar, implemented by its look-and-feel. */
    class LookAndFeelMethods
    {
    public:
        LookAndFeelMethods();
        virtual ~LookAndFeelMethods() = default;

        /** Draws the bar; alpha is the fade level, from 3 (shown) down to 0 (gone). */
        virtual void drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float alpha, const juce::String& text) = 0;

    protected:
        juce::Path infoIcon;
    };

    /** The bar's own look-and-feel: a filled bar, the information icon and the text. */
    class DefaultLookAndFeel  : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    public:
        void drawTooltipBar (juce::Graphics& g, TooltipBar& bar, float alpha, const juce::String& text) override;
    };

    static constexpr int pollIntervalMs = 30;

    /** The fade level of a shown tooltip, and its step per poll once the mouse has left. */
    static constexpr float fullFadeLevel = 3.0f;
    static constexpr float fadeStep = 0.1f;

    TooltipBar();
    ~TooltipBar() override;

    void setShowInfoIcon (bool shouldShowIcon) noexcept     { showInfoIcon = shouldShowIcon; }
    bool isShowingInfoIcon() const noexcept                 { return showInfoIcon; }

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept              { return font; }

    /** Shows a text at full level; an empty text acts as clearTooltip(). */
    void setTooltip (const juce::String& text);

    /** Starts fading the shown text, or takes one fade step when it already fades. */
    void clearTooltip();

    const juce::String& getCurrentText() const noexcept     { return currentText; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    std::unique_ptr<DefaultLookAndFeel> defaultLookAndFeel;
    juce::Font font { 14.0f };
    float fadeCounter = 0.0f;
    bool showInfoIcon = true;
    bool isFading = false;
    juce::String currentText;
    juce::Point<int> lastMousePosition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipBar)
};

} // namespace orvo
