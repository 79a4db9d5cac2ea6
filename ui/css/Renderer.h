#pragma once

#include "ui/css/StateWatcher.h"

namespace orvo::simple_css
{

/** Paints the CSS box of one component, or of one part of it such as a table cell, from its
    style sheet: transform, shadows, background colour, gradient or image, borders, the pseudo
    elements with their content, and the component's text. Every CSS paint routine builds one
    on the stack for one paint call; it makes the component the root animator's current target
    for its lifetime, so that running transitions give in-between values.
*/
class Renderer
{
public:
    Renderer (juce::Component* c, StateWatcher& watcher, int index = -1);

    /** The live pseudo-class bits of a component (0 for none). */
    static int getPseudoClassFromComponent (juce::Component* c);

    /** The given state when overridden, else the component's live one while it exists. */
    int getPseudoClassState() const;

    /** Stores a state; with override set it is used from now on instead of the live one. */
    void setPseudoClassState (int state, bool override = false);

    /** Paints the box of the pseudo element in the area, then (for the element itself) its
        pseudo elements. Nothing without a sheet or with "display: none".
    */
    void drawBackground (juce::Graphics& g, juce::Rectangle<float> area, StyleSheet::Ptr sheet,
                         PseudoElementType element = PseudoElementType::None);

    /** Paints an image as the content of a box: an "img" element, or a background image. */
    void drawImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area,
                    StyleSheet::Ptr sheet, bool isImageElement);

    /** Draws a text in the sheet's font and colour; a justification of 0 means the sheet's. */
    void renderText (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, StyleSheet::Ptr sheet,
                     PseudoElementType element = PseudoElementType::None, juce::Justification j = 0,
                     bool cutPseudoElements = true);

    /** Sets the colour or gradient of a colour property, faded by the state's "opacity". */
    void setCurrentBrush (juce::Graphics& g, StyleSheet::Ptr sheet, juce::Rectangle<float> area,
                          const PropertyKey& key, juce::Colour defaultColour = {});

    /** The widget's own JUCE colour for a colour property its sheet leaves unset. It is kept
        here, for this paint call, because the sheet may be shared by every component of a rule.
    */
    void setDefaultColour (const juce::String& propertyName, juce::Colour c);

    ComponentTarget getTarget() const   { return { component.getComponent(), index, area }; }

    bool drawPseudoElements = true;
    bool drawContent = true;
    bool applyMargin = true;

private:
    /** "fill" 0, "contain" 1, "cover" 2, "none" 3, "scale-down" 4. */
    static juce::Rectangle<float> getImageDestination (juce::Rectangle<float> area, juce::Rectangle<float> imageBounds, int fit);

    void drawBorder (juce::Graphics& g, StyleSheet& sheet, juce::Rectangle<float> area, PseudoState state,
                     const juce::Path& strokePath, float borderWidth);

    /** Adds the box's transform to the graphics, unless it (with those this renderer added
        before) puts the box beyond the integer range of JUCE's renderer: false then, and the
        box is not drawn.
    */
    bool addTransformWithinRange (juce::Graphics& g, const juce::AffineTransform& t, juce::Rectangle<float> box);

    Animator::ScopedComponentSetter componentSetter;
    bool stateOverride = false;
    int pseudoClassState = 0;
    PseudoElementType currentPseudoElement = PseudoElementType::None;
    juce::Component::SafePointer<juce::Component> component;
    int index = -1;
    juce::Rectangle<int> area;
    StateWatcher* stateWatcher = nullptr;
    std::vector<std::pair<juce::String, juce::Colour>> widgetColours;
    juce::AffineTransform addedTransform;

    JUCE_DECLARE_NON_COPYABLE (Renderer)
};

} // namespace orvo::simple_css
