#pragma once

#include "ui/css/BorderData.h"
#include "ui/css/ColourInfo.h"
#include "ui/css/ComplexSelector.h"
#include "ui/css/ExpressionParser.h"
#include "ui/css/PropertyKey.h"
#include "ui/css/ShadowParser.h"
#include "ui/css/TransformParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>

namespace orvo::simple_css
{

class Animator;
struct CSSRootComponent;

/** A running transition as a property getter sees it. */
struct TransitionValue
{
    bool active = false;
    juce::String startValue, endValue;
    double progress = 0.0;

    /** Keeps the evaluated start of a re-targeted transition (the A~B~t form) in its item. */
    std::function<void (const juce::String&)> keepIntermediateStart = nullptr;
};

//==============================================================================
/** The declarations of one selector group, per pseudo element and state.

    The parser fills one sheet per rule, the collection merges sheets into the sheet a
    component uses, and drawing and layout ask it for typed values. Every getter falls back to
    its own default for an unset value (empty or "default") and never fails.
*/
class StyleSheet  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<StyleSheet>;
    using List = juce::ReferenceCountedArray<StyleSheet>;

    static constexpr int numPseudoElements = 5;   // None to After2

    class Collection;

    explicit StyleSheet (const Selector& s);
    explicit StyleSheet (ComplexSelector::Ptr s);
    explicit StyleSheet (const ComplexSelector::List& otherSelectors);

    //==============================================================================
    /** The value for the key's state, by the lookup rule of single and combined state flags. */
    PropertyValue getPropertyValue (const PropertyKey& key) const;

    /** The value text with its variable references resolved. */
    juce::String getPropertyValueString (const PropertyKey& key) const;

    /** The index of the value in the property's keyword list, or the default. */
    int getKeywordValue (const PropertyKey& key, int defaultValue) const;

    /** Pixels for the area: "auto" gives -1, unset values the default. */
    float getPixelValue (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue = 0.0f) const;

    /** The running transition of the key; inactive without an animator. */
    TransitionValue getTransitionValue (const PropertyKey& key) const;

    float getOpacity (int stateFlags) const;
    juce::MouseCursor getMouseCursor() const;
    int getPositionType (PseudoState state) const;

    /** The "content" text when set, else the given one, transformed by "text-transform". */
    juce::String getText (const juce::String& text, PseudoState state) const;

    /** The colour or gradient of a colour property ("-color" is appended when missing), over
        the area moved and sized by "background-position" and "background-size". A transparent
        default gives way to the sheet's default colour for the property.
    */
    ColourInfo getColourOrGradient (juce::Rectangle<float> area, PropertyKey key, juce::Colour defaultColour = {}) const;

    /** The "transform" of the state about the centre of the area; the identity when unset. */
    juce::AffineTransform getTransform (juce::Rectangle<float> area, PseudoState state) const;

    /** The shadows of a "box-shadow" or "text-shadow" key whose inset flag equals the argument. */
    std::vector<ShadowParameters> getShadow (juce::Rectangle<float> area, const PropertyKey& key, bool inset) const;

    //==============================================================================
    /** The border of the box: empty when no property names a side. */
    BorderData getBorderData (juce::Rectangle<float> area, PseudoState state) const;

    /** The outline of the box with its corner radii, or a Base64 path of "background-image". */
    juce::Path getBorderPath (juce::Rectangle<float> area, PseudoState state) const;

    /** The area minus the four sides of a box property ("margin", "padding", ...). */
    juce::Rectangle<float> getPositionedArea (juce::Rectangle<float> area, const PropertyKey& key) const;

    /** The area plus the four sides of a box property. */
    juce::Rectangle<float> growArea (juce::Rectangle<float> area, const PropertyKey& key) const;

    /** The element's area in its parent, sized by width, height and their limits and placed by
        top, left, bottom and right; After elements align to the right edge.
    */
    juce::Rectangle<float> getElementArea (juce::Rectangle<float> parent, PseudoState state) const;

    /** The area of a pseudo element with "content", empty when it has none or is hidden. */
    juce::Rectangle<float> getPseudoArea (juce::Rectangle<float> area, int stateFlags, PseudoElementType element) const;

    /** The area without the space its pseudo elements take at its edges. */
    juce::Rectangle<float> removePseudoAreas (juce::Rectangle<float> area, int stateFlags) const;

    /** The box a text needs in the sheet's font with its paddings, margins and leading pseudo
        elements, at (0, 0).
    */
    juce::Rectangle<float> getAreaForText (const juce::String& text, PseudoState state) const;

    //==============================================================================
    /** The font of the state: family (or a custom font), size, weight, style, stretch and spacing. */
    juce::Font getFont (PseudoState state, juce::Rectangle<float> area) const;

    /** "text-align" and "vertical-align" over the given defaults. */
    juce::Justification getJustification (PseudoState state, int defaultHorizontal = juce::Justification::left,
                                          int defaultVertical = juce::Justification::verticallyCentred) const;

    /** The container settings of a "display: flex" sheet, else the default flex box. */
    juce::FlexBox getFlexbox() const;

    /** The component's item with its sizes, limits, order and flex values. */
    juce::FlexItem getFlexItem (juce::Component* c, juce::Rectangle<float> area) const;

    /** Sets up the widgets whose look the renderer does not draw, by their kind: a text
        editor, a table header inside a table (its height) and a list box.
    */
    void setupComponent (CSSRootComponent* root, juce::Component* c, int stateFlags) const;

    /** The text editor's caret, text and selection colours, its border from "margin" and
        "padding" (its indents stay 0), its alignment and font; the root, when given, supplies
        the "::selection" sheet.
    */
    void setupTextEditor (CSSRootComponent* root, juce::TextEditor& editor, int stateFlags) const;

    /** Rows as high as a line of the sheet's text; the root, when given, supplies a
        "scrollbar" sheet whose "width" sets the scroll-bar thickness.
    */
    void setupListBox (CSSRootComponent* root, juce::ListBox& list) const;

    /** Sets the component's colour from the property over an empty area; an unset property
        keeps the colour the component has.
    */
    void setColourFromStyleSheet (juce::Component& c, int stateFlags, int colourId, const juce::String& propertyName) const;

    /** The unquoted address of a "url(...)" value, else empty. */
    juce::String getURLFromProperty (const PropertyKey& key) const;

    //==============================================================================
    /** Stores one declaration for every variant (initial, unset and inherit store "default";
        transforms and shadows append to the stored text).
    */
    void addProperty (const std::vector<PseudoState>& variants, PropertyType type, bool important,
                      const juce::String& name, const juce::String& value);

    void setPropertyVariable (const juce::Identifier& name, const juce::var& value);

    /** Marks the pseudo elements that hold something to draw (transform, border, radius,
        colour, shadow, font or variable), which the look-and-feel needs to use a sheet.
    */
    void updateDrawableFlags();
    void setDefaultColour (const juce::String& propertyName, juce::Colour c);
    void copyVariablesFrom (const StyleSheet& other);

    /** Merges the other sheet's properties (all of them when the allowed list is empty). */
    void copyPropertiesFrom (const StyleSheet& other, bool overwrite = true, const juce::StringArray& allowedNames = {});

    /** Copies the inherited properties of the vocabulary; nothing for a null sheet. */
    void inheritProperties (const StyleSheet* other);

    //==============================================================================
    /** The name of the sheet's only selector when that is an at-rule, else empty. */
    juce::String getSelectorName() const;

    bool matchesSelectorList (const ComplexSelector::List& other) const;
    bool matchesRawList (const std::vector<Selector>& list) const;

    const KeywordDatabase& getKeywordDatabase() const noexcept   { return *keywords; }
    const juce::DynamicObject* getVariables() const noexcept     { return varProperties.get(); }

    //==============================================================================
    /** The parse, blend and print steps of a transitioned getter, with the re-targeted start
        form A~B~t of the animator.
    */
    template <typename T>
    struct TransitionCalculator
    {
        std::function<T (const juce::String&)> parse;
        std::function<T (const T&, const T&, float)> interpolate;
        std::function<juce::String (const T&)> print;

        T calculate (const TransitionValue& tv) const
        {
            if (! tv.startValue.containsChar ('~'))
                return interpolate (parse (tv.startValue), parse (tv.endValue), (float) tv.progress);

            // A start redirected again before it was read holds one more "~end~progress" pair
            // for every redirect: the blends are applied in order.
            auto parts = juce::StringArray::fromTokens (tv.startValue, "~", "");
            auto mid = interpolate (parse (parts[0]), parse (parts[1]), readProgress (parts[2]));

            for (int i = 3; i + 1 < parts.size(); i += 2)
                mid = interpolate (mid, parse (parts[i]), readProgress (parts[i + 1]));

            if (onIntermediateStart)
                onIntermediateStart (print (mid));
            else if (tv.keepIntermediateStart)
                tv.keepIntermediateStart (print (mid));

            return interpolate (mid, parse (tv.endValue), (float) tv.progress);
        }

        /** Receives the printed blend of a re-targeted start, for the animator to keep. */
        std::function<void (const juce::String&)> onIntermediateStart;

        /** The progress of an A~B~t text, which a style sheet from outside may also hold: one
            that is no finite number counts as the start.
        */
        static float readProgress (const juce::String& text) noexcept
        {
            const auto progress = ExpressionParser::parseNumber (text);
            return std::isfinite (progress) ? (float) progress : 0.0f;
        }
    };

    //==============================================================================
    ComplexSelector::List selectors;
    bool drawableFlags[numPseudoElements] = {};
    std::vector<std::pair<juce::String, juce::Font>> customFonts;
    juce::DynamicObject::Ptr varProperties;
    SharedKeywordDatabase keywords;
    std::map<juce::String, juce::Colour> defaultColours;
    float defaultFontSize = 16.0f;
    std::vector<Property> properties[numPseudoElements];
    TransitionInfo defaultTransitions[numPseudoElements];
    /** The transitions of the root whose collection made the sheet; a sheet that outlives its
        root (kept by a component that moved elsewhere) then simply has none.
    */
    juce::WeakReference<Animator> animator;

    /** Parsed solid colours by their text; gradients depend on the area and are not kept. */
    mutable std::map<juce::String, ColourInfo> colourCache;

private:
    const std::vector<Property>& getList (PseudoElementType e) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StyleSheet)
};

} // namespace orvo::simple_css
