#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A small badge that shows a positive number in a rounded box with a soft shadow in the
    top-right corner of its parent. The controls that can be assigned to a macro own one and
    show the macro's number in it. It draws through a look-and-feel interface, so that other
    look-and-feels can replace the drawing; one without that interface hides the badge.
*/
class NumberTag  : public juce::Component
{
public:
    /** What a look-and-feel implements to draw the tag. */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        /** Draws the badge for the number into the area; nothing for a number below 1. */
        virtual void drawNumberTag (juce::Graphics& g, juce::Component& tag, const juce::Colour& colour,
                                    juce::Rectangle<int> area, int offset, int size, int number);
    };

    /** The tag's own look-and-feel: the default drawing. */
    class DefaultLookAndFeel  : public juce::LookAndFeel_V3,
                                public LookAndFeelMethods
    {
    };

    NumberTag (float offsetToUse, float sizeToUse, juce::Colour colourToUse);
    ~NumberTag() override;

    /** Stores the number; the caller repaints or shows the tag. */
    void setNumber (int newNumber) noexcept     { number = newNumber; }
    int getNumber() const noexcept              { return number; }

    void paint (juce::Graphics& g) override;

    /** Where the default drawing puts the badge in an area: its top-right corner, inset by the
        offset, at most size by size.
    */
    static juce::Rectangle<int> getBadgeArea (juce::Rectangle<int> area, int offset, int size) noexcept;

private:
    DefaultLookAndFeel laf;
    int number = 0;
    float offset, size;
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NumberTag)
};

} // namespace orvo
