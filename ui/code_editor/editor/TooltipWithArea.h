#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mcl
{

/** Shows small tooltips inside a component for areas the component itself defines.

    The component under the mouse (a Client) answers with the tooltip data of the mouse
    position; as long as it reports the same id nothing changes, and a new id shows its tooltip
    400 ms later as a child of the owning component.
*/
class TooltipWithArea  : public juce::Component,
                         public juce::Timer
{
public:
    struct Data
    {
        juce::Identifier id;
        juce::Point<float> relativePosition;
        juce::String text;
        std::function<void()> clickAction;
    };

    class Client
    {
    public:
        virtual ~Client() { masterReference.clear(); }
        virtual Data getTooltip (juce::Point<float> position) = 0;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Client)
    };

    /** The small window that shows one tooltip. */
    class Display  : public juce::Component
    {
    public:
        explicit Display (const Data& d);
        ~Display() override = default;

        void paint (juce::Graphics& g) override;

        juce::Font font;
        Data data;
    };

    explicit TooltipWithArea (juce::Component& owner);
    ~TooltipWithArea() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void timerCallback() override;

    /** Fades the shown tooltip out; the editor calls it on every key press. */
    void hide();

    Display* getDisplay() const noexcept { return display.get(); }

private:
    void removeDisplay();

    std::unique_ptr<Display> display;
    juce::Component& parent;
    juce::Point<int> position;
    Data current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TooltipWithArea)
};

} // namespace mcl
