/*
 * Stores CSS properties by pseudo-element and state, and turns them into the pixels, colours,
 * transforms, shadows, fonts, paths and flex settings that painting and layout ask for.
 * addProperty fills the lists and copyPropertiesFrom merges another sheet into them; the getters
 * then look a key up with getPropertyValue, resolve its variables and evaluate the text. Getters
 * for animatable values ask getTransitionValue first and return a blend while an item of the
 * animator runs for the key. That lookup goes by the animator's currentTarget, so the target has
 * to be set there before values are read. setupComponent takes the opposite way and pushes values
 * into JUCE widgets that hold their own colours, fonts and sizes.
 */
#include "ui/css/StyleSheet.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "engine/foundation/helpers/Base64Helpers.h"
#include "ui/css/Animator.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/FlexboxComponent.h"

#include "engine/foundation/ui/ComponentWithHeightForWidth.h"
#include "engine/foundation/ui/PathFactory.h"

namespace orvo::simple_css
{

namespace
{
    // Property names are plain ASCII in practice, and equal UTF-8 texts are equal bytes: a byte
    // compare is several times faster than juce::String's, which decodes every character, and
    // merging sheets compares names all the time.
    bool sameName (const juce::String& a, const juce::String& b) noexcept
    {
        // Copies of a juce::String share one buffer, so names copied from sheet to sheet are often
        // settled by the address alone.
        return a.getCharPointer().getAddress() == b.getCharPointer().getAddress()
            || std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
    }

    size_t hashOfName (const juce::String& name) noexcept
    {
        // Hashing the same bytes that sameName compares is what makes the table work: names that
        // compare equal must start their search at the same slot.
        return std::hash<std::string_view>() (std::string_view (name.toRawUTF8()));
    }

    /** The positions of a property list's names by their hash, kept on the stack while sheets
        merge: each incoming name is then looked for in one or two slots instead of being
        compared with every name the list has (a component matching a dozen rules of twenty
        properties each spent most of its styling in those compares). Lists too long for the
        table are searched one by one.
    */
    class NamePositions
    {
    public:
        // With 256 slots for at most 128 names the table stays at least half empty, so a search
        // for a missing name meets an empty slot and ends. Filling it beyond that limit could
        // leave find and add looping for ever, hence the fits test before one is built.
        static constexpr size_t maxNames = 128;

        explicit NamePositions (const std::vector<Property>& l) noexcept
            : list (l)
        {
            // Zero marks a free slot, so positions are stored one higher: property 0 is kept as 1
            // and find subtracts it again.
            std::fill (std::begin (slots), std::end (slots), (int16_t) 0);

            for (size_t i = 0; i < list.size(); ++i)
                add (i);
        }

        static bool fits (size_t numNames) noexcept   { return numNames <= maxNames; }

        /** The index of the property with the name, or -1. */
        int find (const juce::String& name, size_t hash) const noexcept
        {
            // Names whose hashes collide sit in the slots that follow, wrapping at the end: a name
            // that starts at slot 255 and finds it taken goes on at slot 0. The first free slot
            // proves that the name is absent.
            for (auto slot = hash & mask; slots[slot] != 0; slot = (slot + 1) & mask)
                if (sameName (list[(size_t) slots[slot] - 1].name, name))
                    return slots[slot] - 1;

            return -1;
        }

        /** Makes the list's property at the index findable. */
        void add (size_t index) noexcept
        {
            // Reads the name from the list, so the property must already be there when its index
            // is added.
            auto slot = hashOfName (list[index].name) & mask;

            while (slots[slot] != 0)
                slot = (slot + 1) & mask;

            slots[slot] = (int16_t) (index + 1);
        }

    private:
        // The number of slots has to be a power of two, because the mask stands in for a modulo:
        // 256 slots give the mask 255.
        static constexpr size_t numSlots = 2 * maxNames, mask = numSlots - 1;

        // Refers to the vector itself and not to its elements, so the table stays valid when a
        // push_back moves them to new memory.
        const std::vector<Property>& list;
        int16_t slots[numSlots];
    };
}

StyleSheet::StyleSheet (const Selector& s)
{
    selectors.add (new ComplexSelector (s));
}

StyleSheet::StyleSheet (ComplexSelector::Ptr s)
{
    selectors.add (s);
}

StyleSheet::StyleSheet (const ComplexSelector::List& otherSelectors)
    : selectors (otherSelectors)
{
}

const std::vector<Property>& StyleSheet::getList (PseudoElementType e) const
{
    // The result is a reference, so an element outside the range needs an empty list that outlives
    // the call.
    static const std::vector<Property> empty;
    auto index = (int) e;
    return juce::isPositiveAndBelow (index, numPseudoElements) ? properties[index] : empty;
}

//==============================================================================
PropertyValue StyleSheet::getPropertyValue (const PropertyKey& key) const
{
    for (auto& p : getList (key.state.element))
    {
        if (! sameName (p.name, key.name))
            continue;

        // For a state of 0 the stateless entry is the answer. For other states the entries are
        // tried from the back, so among several that match the last one wins; copyPropertiesFrom
        // sorts them by flags to make that the one with the highest flags. Without a match the
        // stateless entry serves as fallback, and an invalid value is returned if there is none.
        auto s = key.state.stateFlags;

        auto stateless = [&p]() -> PropertyValue
        {
            for (auto& e : p.entries)
                if (e.stateFlags == 0)
                    return e.value;

            return {};
        };

        if (s == 0)
            return stateless();

        for (auto it = p.entries.rbegin(); it != p.entries.rend(); ++it)
        {
            auto f = it->stateFlags;

            // An entry for a single flag matches any state that contains it, while one that
            // combines flags needs exactly that state. With entries for 0, 1, 2 and 3, the state 3
            // takes entry 3; the state 6 passes over 3, which shares a flag but is not equal, and
            // takes 2.
            if ((f & s) != 0 && (juce::isPowerOfTwo (f) || f == s))
                return it->value;
        }

        return stateless();
    }

    return {};
}

juce::String StyleSheet::getPropertyValueString (const PropertyKey& key) const
{
    return resolveVariables (getPropertyValue (key).valueText, varProperties.get());
}

// Gives the position of the value's text in the keyword list of its property. The default is
// returned when the property is missing, when it has no keyword list and when its text is not in
// that list.
int StyleSheet::getKeywordValue (const PropertyKey& key, int defaultValue) const
{
    auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultValue;

    auto text = resolveVariables (v.valueText, varProperties.get());
    // The count test comes first because at() throws for a name without a list.
    auto index = keywords->getKeywordMap().count (key.name) != 0 ? keywords->getKeywordMap().at (key.name).indexOf (text)
                                                                 : -1;
    return index == -1 ? defaultValue : index;
}

float StyleSheet::getPixelValue (juce::Rectangle<float> area, const PropertyKey& key, float defaultValue) const
{
    // Chooses the side that relative values refer to. The test goes by parts of the name, so
    // "padding-top" and also "border-top-left-radius" are vertical, while "border-width" and
    // "padding-left" are horizontal.
    auto vertical = key.name.contains ("top") || key.name.contains ("bottom")
                 || key.name == "font-size" || key.name == "height";

    auto toPixels = [&] (const juce::String& text)
    {
        // The same -1 that getFlexItem passes as its default, so there an automatic size and a
        // missing one both count as not assigned.
        if (text == "auto")
            return -1.0f;

        return ExpressionParser::evaluate (text, { ! vertical, area, defaultFontSize });
    };

    // The blend is linear because the item's easing is already in the progress. With a start of 10
    // pixels, an end of 20 and a progress of 0.25 the interpolation gives 12.5.
    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<float> calculator;
        calculator.parse = toPixels;
        calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
        calculator.print = [] (const float& v) { return juce::String (v); };
        return calculator.calculate (tv);
    }

    auto v = getPropertyValue (key);

    if (! v.isValid())
        return defaultValue;

    return toPixels (resolveVariables (v.valueText, varProperties.get()));
}

TransitionValue StyleSheet::getTransitionValue (const PropertyKey& key) const
{
    // Transitions run only through the animator that a collection hands its sheets.
    auto* a = animator.get();

    if (a == nullptr)
        return {};

    for (auto* item : a->items)
    {
        // The state flags are left out of the comparison on purpose: an item spans two states, and
        // the caller asks with whichever one it is painting. The sheet is compared by address, so
        // an item belongs to the very sheet object that started it.
        if (! item->target.matches (a->currentTarget) || item->sheet.get() != this
             || item->startKey.name != key.name || item->startKey.state.element != key.state.element)
            continue;

        TransitionValue tv;
        // A redirected transition has an override, which is the text it showed when its direction
        // changed. Starting from the start key instead would make the value jump.
        tv.startValue = item->startOverride.isNotEmpty() ? item->startOverride : getPropertyValueString (item->startKey);
        tv.endValue = getPropertyValueString (item->endKey);

        // StateWatcher compares texts before variables are resolved, so two different variables
        // with the same content do start an item. Here they turn out equal, and the plain value is
        // used.
        if (tv.startValue == tv.endValue)
            continue;

        tv.active = true;
        tv.progress = item->getEasedProgress();
        // Captures the animator's item by pointer, so the returned value must be used while that
        // item exists. The getters here hand it to a calculator at once and do not keep it.
        tv.keepIntermediateStart = [item] (const juce::String& s) { item->startOverride = s; };
        return tv;
    }

    return {};
}

float StyleSheet::getOpacity (int stateFlags) const
{
    PropertyKey key ("opacity", PseudoState (stateFlags));
    // The area of one by one makes relative values fractions of 1, so that 50% stands for 0.5.
    const ExpressionContext context { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f };
    auto toValue = [&context] (const juce::String& t) { return ExpressionParser::evaluate (t, context); };

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<float> calculator;
        calculator.parse = toValue;
        calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
        calculator.print = [] (const float& v) { return juce::String (v); };
        return calculator.calculate (tv);
    }

    auto v = getPropertyValue (key);

    if (! v.isValid())
        return 1.0f;

    return toValue (resolveVariables (v.valueText, varProperties.get()));
}

juce::MouseCursor StyleSheet::getMouseCursor() const
{
    PropertyKey key ("cursor", 0);

    if (! getPropertyValue (key).isValid())
        return {};

    // The keyword index selects directly from this table, so its order has to follow the keyword
    // list of "cursor". The limit below keeps a longer list from reading past the end.
    static const juce::MouseCursor::StandardCursorType cursors[] = {
        juce::MouseCursor::NormalCursor, juce::MouseCursor::PointingHandCursor, juce::MouseCursor::WaitCursor,
        juce::MouseCursor::CrosshairCursor, juce::MouseCursor::IBeamCursor, juce::MouseCursor::CopyingCursor,
        juce::MouseCursor::DraggingHandCursor };

    auto index = getKeywordValue (key, 0);
    return juce::MouseCursor (cursors[juce::jlimit (0, (int) std::size (cursors) - 1, index)]);
}

int StyleSheet::getPositionType (PseudoState state) const
{
    // Callers compare the bare index: removePseudoAreas passes over type 2, getAreaForText over
    // types 2 and 3. Reordering the keyword list of "position" would change both.
    return getKeywordValue ({ "position", state }, 0);
}

juce::String StyleSheet::getText (const juce::String& text, PseudoState state) const
{
    // A "content" value replaces the component's text before the case is changed, so
    // "text-transform" applies to either source.
    auto result = text;

    if (getPropertyValue ({ "content", state }).isValid())
        result = getPropertyValueString ({ "content", state });

    if (result.isEmpty())
        return {};

    PropertyKey transformKey ("text-transform", state);

    if (getPropertyValue (transformKey).isValid())
    {
        auto t = getPropertyValueString (transformKey);

        if (t == "uppercase")
            return result.toUpperCase();

        if (t == "lowercase")
            return result.toLowerCase();
    }

    return result;
}

ColourInfo StyleSheet::getColourOrGradient (juce::Rectangle<float> area, PropertyKey key, juce::Colour defaultColour) const
{
    // Lets callers use the short name: "background" becomes "background-color", while "color" and
    // "border-color" stay as they are. The key is taken by value for this, and the lookups of the
    // colour below depend on the completed name.
    if (! key.name.endsWith ("color"))
        key.name << "-color";

    // The default-constructed colour means that the caller has no default. A transparent black
    // passed deliberately looks the same and is also replaced when the sheet has a default for the
    // name.
    if (defaultColour == juce::Colour())
        if (auto d = defaultColours.find (key.name); d != defaultColours.end())
            defaultColour = d->second;

    // Size and position are applied before the colour is read, because the parser is given the
    // resulting area to place a gradient in.
    PropertyKey sizeKey ("background-size", key.state);

    if (! getTransitionValue (sizeKey).active && getPropertyValue (sizeKey).isValid())
    {
        auto text = getPropertyValueString (sizeKey);
        area = area.withHeight (ExpressionParser::evaluate (text, { false, area, 16.0f }));
        area = area.withWidth (ExpressionParser::evaluate (text, { true, area, 16.0f }));
    }

    PropertyKey positionKey ("background-position", key.state);

    if (auto tv = getTransitionValue (positionKey); tv.active)
    {
        // Blends two finished positions. With an area at x = 10, a start offset of 0, an end
        // offset of 20 and a progress of 0.25, x becomes 0.75 * 10 + 0.25 * 30 = 15.
        auto p = (float) tv.progress;
        auto x = (1.0f - p) * (area.getX() + ExpressionParser::evaluate (tv.startValue, { true, area, 16.0f }))
                + p * (area.getX() + ExpressionParser::evaluate (tv.endValue, { true, area, 16.0f }));
        auto y = (1.0f - p) * (area.getY() + ExpressionParser::evaluate (tv.startValue, { false, area, 16.0f }))
                + p * (area.getY() + ExpressionParser::evaluate (tv.endValue, { false, area, 16.0f }));
        area.setPosition (x, y);
    }
    else if (getPropertyValue (positionKey).isValid())
    {
        auto text = getPropertyValueString (positionKey);
        area = area.translated (ExpressionParser::evaluate (text, { true, area, 16.0f }),
                                ExpressionParser::evaluate (text, { false, area, 16.0f }));
    }

    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<ColourInfo> calculator;
        calculator.parse = [&] (const juce::String& t) { return ColourInfo::parseColourInfo (*this, area, defaultColour, t); };
        calculator.interpolate = [] (const ColourInfo& a, const ColourInfo& b, float t) { return ColourInfo::interpolateColourInfo (a, b, t); };
        calculator.print = [area] (const ColourInfo& c) { return ColourInfo::colourInfoToString (area, c); };
        return calculator.calculate (tv);
    }

    if (! getPropertyValue (key).isValid())
        return { defaultColour, {} };

    return ColourInfo::parseColourInfo (*this, area, defaultColour, getPropertyValueString (key));
}

juce::AffineTransform StyleSheet::getTransform (juce::Rectangle<float> area, PseudoState state) const
{
    PropertyKey key ("transform", state);
    auto centre = area.getCentre();
    auto read = [&] (const juce::String& text) { return TransformParser (*keywords, text).parse (area, 16.0f); };

    // The parsed lists of operations are blended, and one matrix is built from the result about
    // the centre of the area. Blending finished matrices would distort a rotation on its way.
    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<std::vector<TransformParser::TransformData>> calculator;
        calculator.parse = read;
        calculator.interpolate = [] (const auto& a, const auto& b, float t) { return TransformParser::interpolateTransforms (a, b, t); };
        calculator.print = [] (const auto& list) { return TransformParser::transformsToString (list); };
        return TransformParser::toTransform (calculator.calculate (tv), centre);
    }

    if (! getPropertyValue (key).isValid())
        return {};

    return TransformParser::toTransform (read (getPropertyValueString (key)), centre);
}

std::vector<ShadowParameters> StyleSheet::getShadow (juce::Rectangle<float> area, const PropertyKey& key, bool inset) const
{
    if (auto tv = getTransitionValue (key); tv.active)
    {
        TransitionCalculator<std::vector<ShadowParameters>> calculator;
        calculator.parse = [&] (const juce::String& t) { return ShadowParser (t, area).getShadowParameters (inset); };
        calculator.interpolate = [] (const auto& a, const auto& b, float t) { return ShadowParser::interpolateShadows (a, b, t); };
        calculator.print = [] (const auto& list) { return ShadowParser::shadowsToString (list); };
        return calculator.calculate (tv);
    }

    auto value = getPropertyValue (key);

    if (! value.isValid())
        return {};

    // A value that begins with a bar is a list of words separated by bars, in which variables are
    // resolved word by word. A variable may hold several words: one containing "0px 4px" adds two
    // to the list.
    if (value.valueText.startsWithChar ('|'))
    {
        juce::StringArray words;

        for (auto w : juce::StringArray::fromTokens (value.valueText, "|", ""))
        {
            if (w.isEmpty())
                continue;

            w = w.substring (0, 127);

            if (w.startsWith ("var(--"))
            {
                // Takes what lies between "var(--" and the closing bracket: "var(--blur)" has 11
                // characters, and those from 6 up to 10 give "blur". An empty name is kept away
                // from juce::Identifier, which does not accept one; like a missing variable it
                // adds no word.
                auto name = w.substring (6, w.length() - 1);
                w = (varProperties != nullptr && name.isNotEmpty()) ? varProperties->getProperty (juce::Identifier (name)).toString()
                                                                    : juce::String();
            }

            words.addTokens (w, " ", "");
        }

        words.removeEmptyStrings();
        return ShadowParser (ShadowParser (words).toString(), area).getShadowParameters (inset);
    }

    return ShadowParser (getPropertyValueString (key), area).getShadowParameters (inset);
}

BorderData StyleSheet::getBorderData (juce::Rectangle<float> area, PseudoState state) const
{
    auto& list = getList (state.element);
    auto hasSide = std::any_of (list.begin(), list.end(), [] (const Property& p) { return BorderData::getSideIndex (p.name) != -1; });

    // Without a property for a single side the result stays default-constructed, and the uniform
    // border is not evaluated at all.
    if (! hasSide)
        return {};

    BorderData b;
    b.totalArea = area;
    b.width = getPixelValue (area, { "border-width", state }, 0.0f);
    b.colour = getColourOrGradient (area, { "border-color", state }, juce::Colour());

    // Every side starts with the common width and colour, and the loops below replace what a side
    // sets for itself. The changed flag reports whether one of them really differs from the common
    // border.
    for (int i = 0; i < BorderData::numSides; ++i)
        b.sides[i] = { BorderData::getSideArea (area, i, b.width), b.colour };

    struct SideKey { const char* name; int side; };
    const SideKey widths[] = { { "border-top-width", BorderData::top }, { "border-left-width", BorderData::left },
                               { "border-right-width", BorderData::right }, { "border-bottom-width", BorderData::bottom } };

    for (auto& w : widths)
    {
        PropertyKey key (w.name, state);
        float value;
        auto horizontal = w.side == BorderData::left || w.side == BorderData::right;

        // A running transition has to go through getPixelValue, which does the blending. Otherwise
        // the text is evaluated directly, with left and right widths relative to the area's width
        // and the other two to its height.
        if (getTransitionValue (key).active)
            value = getPixelValue (area, key, b.width);
        else if (getPropertyValue (key).isValid())
            value = ExpressionParser::evaluate (getPropertyValueString (key), { horizontal, area, defaultFontSize });
        else
            continue;

        b.sides[w.side].area = BorderData::getSideArea (area, w.side, value);
        // The tolerance keeps rounding from counting as a difference. With a common width of 1, a
        // top width of 1 leaves the flag alone and a top width of 3 sets it.
        b.changed = b.changed || std::abs (value - b.width) > 0.001f;
    }

    const SideKey colours[] = { { "border-top-color", BorderData::top }, { "border-left-color", BorderData::left },
                                { "border-right-color", BorderData::right }, { "border-bottom-color", BorderData::bottom } };

    for (auto& c : colours)
    {
        auto info = getColourOrGradient (area, { c.name, state }, b.colour.colour);
        b.sides[c.side].colour = info;
        b.changed = b.changed || info.colour != b.colour.colour || info.gradient != b.colour.gradient;
    }

    return b;
}

juce::Path StyleSheet::getBorderPath (juce::Rectangle<float> area, PseudoState state) const
{
    // The order matches the four corner flags of juce::Path::addRoundedRectangle, to which the
    // radii are passed by position.
    const char* corners[] = { "border-top-left-radius", "border-top-right-radius",
                              "border-bottom-left-radius", "border-bottom-right-radius" };
    float radii[4];

    for (int i = 0; i < 4; ++i)
        radii[i] = getPixelValue (area, { corners[i], state }, 0.0f);

    juce::Path p;
    PropertyKey imageKey ("background-image", state);

    if (getPropertyValue (imageKey).isValid())
    {
        auto text = getPropertyValueString (imageKey);

        // Any text that is neither a gradient nor a URL is read as Base64 path data. The shape is
        // fitted into the area and returned in place of the rectangle, so the radii have no effect
        // on it.
        if (! text.startsWith ("linear-gradient") && ! text.startsWith ("url"))
        {
            juce::MemoryBlock mb;

            if (Base64Helpers::decodeMemoryBlock (text, mb))
                p.loadPathFromData (mb.getData(), mb.getSize());

            // A shape that cannot be fitted keeps coordinates the renderer cannot hold (or no
            // numbers at all): it gives no outline rather than one drawn where it happens to lie.
            if (! PathFactory::scalePath (p, area))
                return {};

            return p;
        }
    }

    if (radii[0] == 0.0f && radii[1] == 0.0f && radii[2] == 0.0f && radii[3] == 0.0f)
    {
        p.addRectangle (area);
    }
    else if (! (radii[0] == radii[1] && radii[1] == radii[2] && radii[2] == radii[3]))
    {
        // JUCE draws a rounded rectangle with one corner size and a flag for each corner, so
        // unequal radii share the largest: 8, 0, 0 and 4 give a size of 8 at the top left and
        // bottom right and square corners elsewhere.
        auto size = juce::jmax (0.0f, *std::max_element (radii, radii + 4));
        p.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), size, size,
                               radii[0] > 0.0f, radii[1] > 0.0f, radii[2] > 0.0f, radii[3] > 0.0f);
    }
    else
    {
        p.addRoundedRectangle (area, radii[0]);
    }

    return p;
}

juce::Rectangle<float> StyleSheet::getPositionedArea (juce::Rectangle<float> a, const PropertyKey& key) const
{
    auto area = a;
    // The insets are measured against the original area but limited to what is left of it, so the
    // size does not fall below zero: in a width of 100, a left inset of 80 leaves 20, and a right
    // inset of 40 then takes only those 20. A negative inset moves its edge outwards.
    auto l = juce::jmin (getPixelValue (a, key.withSuffix ("left"), 0.0f), area.getWidth());
    area.setX (area.getX() + l);
    area.setWidth (area.getWidth() - l);

    auto t = juce::jmin (getPixelValue (a, key.withSuffix ("top"), 0.0f), area.getHeight());
    area.setY (area.getY() + t);
    area.setHeight (area.getHeight() - t);

    area.setHeight (area.getHeight() - juce::jmin (area.getHeight(), getPixelValue (a, key.withSuffix ("bottom"), 0.0f)));
    area.setWidth (area.getWidth() - juce::jmin (area.getWidth(), getPixelValue (a, key.withSuffix ("right"), 0.0f)));

    if (key.name == "margin" && getPropertyValueString (key.withSuffix ("left")) == "auto")
        area.setSize (a.getWidth(), a.getHeight());

    return area;
}

juce::Rectangle<float> StyleSheet::growArea (juce::Rectangle<float> a, const PropertyKey& key) const
{
    // The counterpart of getPositionedArea: positive values push the edges outwards. With x = 10,
    // a width of 20 and 5 on both sides, x becomes 5 and the width 30.
    auto x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();

    auto l = getPixelValue (a, key.withSuffix ("left"), 0.0f);
    x -= l;
    w = juce::jmax (0.0f, w + l);

    auto right = x + w + getPixelValue (a, key.withSuffix ("right"), 0.0f);
    // A negative value may carry the right edge past the left one. The area then collapses to zero
    // width at the right edge instead of getting a negative size; the bottom edge is treated
    // alike.
    x = juce::jmin (x, right);
    w = juce::jmax (0.0f, right - x);

    auto t = getPixelValue (a, key.withSuffix ("top"), 0.0f);
    y -= t;
    h = juce::jmax (0.0f, h + t);

    auto bottom = y + h + getPixelValue (a, key.withSuffix ("bottom"), 0.0f);
    y = juce::jmin (y, bottom);
    h = juce::jmax (0.0f, bottom - y);

    return { x, y, w, h };
}

juce::Rectangle<float> StyleSheet::getElementArea (juce::Rectangle<float> parent, PseudoState state) const
{
    auto sizeOf = [&] (const char* name, const char* maxName, const char* minName, bool useWidth)
    {
        auto v = useWidth ? parent.getWidth() : parent.getHeight();
        auto evaluated = [&] (const char* n, float& target, int mode)
        {
            PropertyKey key (n, state);

            if (! getPropertyValue (key).isValid())
                return;

            auto e = ExpressionParser::evaluate (getPropertyValueString (key), { useWidth, parent, defaultFontSize });
            target = mode == 0 ? e : mode < 0 ? juce::jmin (target, e) : juce::jmax (target, e);
        };

        // The order settles conflicts: the minimum is applied last and wins over the maximum. A
        // width of 200 with a maximum of 50 and a minimum of 80 goes from 200 to 50 to 80. A
        // property that is not set leaves the value alone, so the parent's size is the starting
        // point.
        evaluated (name, v, 0);
        evaluated (maxName, v, -1);
        evaluated (minName, v, 1);
        return v;
    };

    // The parent's size is the final limit, even for a larger minimum.
    auto w = juce::jmin (sizeOf ("width", "max-width", "min-width", true), parent.getWidth());
    auto h = juce::jmin (sizeOf ("height", "max-height", "min-height", false), parent.getHeight());

    juce::Rectangle<float> area;

    if (state.element == PseudoElementType::All)
        area = parent.withHeight (h);
    else if (state.element == PseudoElementType::After || state.element == PseudoElementType::After2)
        area = { parent.getRight() - w, parent.getY(), w, h };
    else
        area = { parent.getX(), parent.getY(), w, h };

    // Tells a missing offset from an offset of zero: without the property it returns false, and
    // the edge stays where the element type has put it.
    auto offset = [&] (const char* name, bool useWidth, float& result)
    {
        PropertyKey key (name, state);

        if (getTransitionValue (key).active)
        {
            result = getPixelValue (parent, key, 0.0f);
            return true;
        }

        if (! getPropertyValue (key).isValid())
            return false;

        result = ExpressionParser::evaluate (getPropertyValueString (key), { useWidth, parent, defaultFontSize });
        return true;
    };

    float v = 0.0f;

    // Later lines override earlier ones, so "bottom" wins over "top" and "right" over "left";
    // giving both moves the box and does not stretch it. With a parent bottom of 100, a "bottom"
    // of 10 and a height of 20, y becomes 70.
    if (offset ("top", false, v))     area.setY (parent.getY() + v);
    if (offset ("left", true, v))     area.setX (parent.getX() + v);
    if (offset ("bottom", false, v))  area.setY (parent.getBottom() - v - area.getHeight());
    if (offset ("right", true, v))    area.setX (parent.getRight() - v - area.getWidth());

    return area;
}

juce::Rectangle<float> StyleSheet::getPseudoArea (juce::Rectangle<float> area, int stateFlags, PseudoElementType element) const
{
    PseudoState state (stateFlags, element);

    if (getPropertyValueString ({ "display", state }) == "none")
        return {};

    for (auto& p : getList (element))
    {
        if (p.name == "display")
            return {};

        // As in CSS, a pseudo-element takes up space only if it has a "content" property. Callers
        // see an empty area as no element.
        if (p.name == "content")
            return getElementArea (area, state);
    }

    return {};
}

juce::Rectangle<float> StyleSheet::removePseudoAreas (juce::Rectangle<float> area, int stateFlags) const
{
    for (auto e : { PseudoElementType::Before, PseudoElementType::Before2, PseudoElementType::After, PseudoElementType::After2 })
    {
        // Measured in what the earlier elements have left over: in a width of 100, a first element
        // of 20 leaves 80, and the next one is laid out in those 80.
        auto pseudo = getPseudoArea (area, stateFlags, e);

        if (pseudo.getWidth() <= 0.0f || pseudo.getHeight() <= 0.0f || getPositionType ({ stateFlags, e }) == 2)
            continue;

        auto c = juce::jmin (area.getWidth(), pseudo.getWidth());

        // The exact comparison works because getElementArea copies the parent's edge when no
        // offset is set. An element that an offset has moved away from both edges takes nothing
        // from the area.
        if (pseudo.getX() == area.getX())
        {
            area.setX (area.getX() + c);
            area.setWidth (area.getWidth() - c);
        }
        else if (pseudo.getRight() == area.getRight())
        {
            area.setWidth (area.getWidth() - c);
        }
    }

    return area;
}

juce::Rectangle<float> StyleSheet::getAreaForText (const juce::String& text, PseudoState state) const
{
    auto font = getFont (state, {});
    auto shown = getText (text, state);
    juce::Rectangle<float> box (0.0f, 0.0f, font.getStringWidthFloat (shown), font.getHeight());

    // Only the size is wanted: measured where the offsets put the box, a far offset would lose
    // the size to the precision of the position.
    box = getElementArea (box, state).withZeroOrigin();
    // Padding and margin are added outside the text box, so the result is the space that the
    // element needs in its parent and not the size of the text itself.
    box = growArea (box, { "padding", state });
    box = growArea (box, { "margin", state });

    auto width = box.getWidth();

    // Leading pseudo-elements stand beside the text and need width of their own. They are added
    // for the plain element alone, since a pseudo-element's own text has none in front of it.
    if (state.element == PseudoElementType::None)
    {
        for (auto e : { PseudoElementType::Before, PseudoElementType::Before2 })
        {
            auto pseudo = getPseudoArea (box, 0, e);
            auto position = getPositionType ({ 0, e });

            if (pseudo.getWidth() > 0.0f && pseudo.getHeight() > 0.0f && position != 2 && position != 3)
                width += pseudo.getWidth();
        }
    }

    return { 0.0f, 0.0f, width, box.getHeight() };
}

juce::Font StyleSheet::getFont (PseudoState state, juce::Rectangle<float> area) const
{
    auto family = getPropertyValueString ({ "font-family", state });

    if (family.isEmpty() || family == "sans-serif" || family == "default")
        family = juce::Font::getDefaultSansSerifFontName();
    else if (family == "monospace")
        family = juce::Font::getDefaultMonospacedFontName();

    auto size = getPixelValue (area, { "font-size", state }, defaultFontSize);
    int style = juce::Font::plain;

    // Both tests go by position in the keyword lists: a weight beyond index 3 is bold, and a style
    // other than the first is italic. The defaults of 1 and 0 leave the font plain.
    if (getKeywordValue ({ "font-weight", state }, 1) > 3)
        style |= juce::Font::bold;

    if (getKeywordValue ({ "font-style", state }, 0) != 0)
        style |= juce::Font::italic;

    juce::Font font (family, size, style);

    // Replaces the whole font object, so stretch and letter spacing have to be set after this loop
    // or they would be lost.
    for (auto& [name, custom] : customFonts)
        if (name == family)
            font = custom.withHeight (size).withStyle (style);

    if (getPropertyValue ({ "font-stretch", state }).isValid())
        font.setHorizontalScale (ExpressionParser::evaluate (getPropertyValueString ({ "font-stretch", state }),
                                                             { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 1.0f }));

    PropertyKey spacingKey ("letter-spacing", state);

    if (getPropertyValue (spacingKey).isValid() && size > 0.0f)
    {
        auto text = getPropertyValueString (spacingKey);

        // JUCE takes kerning as a proportion of the font height, hence the division: 2 pixels at a
        // size of 16 give 0.125. The test for a positive size above keeps it from dividing by
        // zero.
        if (text != "normal")
            font.setExtraKerningFactor (ExpressionParser::evaluate (text, { false, { 0.0f, 0.0f, size, size }, size }) / size);
    }

    return font;
}

juce::Justification StyleSheet::getJustification (PseudoState state, int h, int v) const
{
    // The passed flags are the defaults and survive when the sheet has no alignment or one that is
    // not listed here.
    auto align = getPropertyValueString ({ "text-align", state });

    if (align == "start" || align == "left")         h = juce::Justification::left;
    else if (align == "end" || align == "right")     h = juce::Justification::right;
    else if (align == "center")                      h = juce::Justification::horizontallyCentred;

    auto vertical = getPropertyValueString ({ "vertical-align", state });

    if (vertical == "top" || vertical == "text-top")             v = juce::Justification::top;
    else if (vertical == "bottom" || vertical == "text-bottom")  v = juce::Justification::bottom;
    else if (vertical == "middle")                               v = juce::Justification::verticallyCentred;

    return juce::Justification (h | v);
}

juce::FlexBox StyleSheet::getFlexbox() const
{
    juce::FlexBox box;

    if (getPropertyValueString ({ "display", 0 }) != "flex")
        return box;

    // Keyword positions are cast straight to JUCE's enums, so each keyword list must keep the
    // order of its enum. The default of 3 for the two align properties is the centre in both of
    // them.
    box.flexDirection = (juce::FlexBox::Direction) getKeywordValue ({ "flex-direction", 0 }, 0);
    box.flexWrap = (juce::FlexBox::Wrap) getKeywordValue ({ "flex-wrap", 0 }, 0);
    box.justifyContent = (juce::FlexBox::JustifyContent) getKeywordValue ({ "justify-content", 0 }, 0);
    box.alignItems = (juce::FlexBox::AlignItems) getKeywordValue ({ "align-items", 0 }, 3);
    box.alignContent = (juce::FlexBox::AlignContent) getKeywordValue ({ "align-content", 0 }, 3);
    return box;
}

juce::FlexItem StyleSheet::getFlexItem (juce::Component* c, juce::Rectangle<float> area) const
{
    juce::FlexItem item;

    if (c != nullptr)
        item = juce::FlexItem (*c);

    // JUCE's FlexItem uses -1 for a size that is not assigned. The steps below replace just that
    // value, so the order of precedence is the sheet, the component's default properties, and then
    // what its content needs.
    auto pixels = [&] (const char* name) { return getPixelValue (area, { name, 0 }, -1.0f); };

    item.width = pixels ("width");
    item.height = pixels ("height");
    item.minWidth = pixels ("min-width");
    item.maxWidth = pixels ("max-width");
    item.minHeight = pixels ("min-height");
    item.maxHeight = pixels ("max-height");

    if (c != nullptr && (item.width == -1.0f || item.height == -1.0f))
    {
        // A component without these properties gives 0 here, which the tests below ignore.
        auto defaultWidth = (int) c->getProperties()["defaultWidth"];
        auto defaultHeight = (int) c->getProperties()["defaultHeight"];

        if (item.width == -1.0f && defaultWidth > 0)    item.width = (float) defaultWidth;
        if (item.height == -1.0f && defaultHeight > 0)  item.height = (float) defaultHeight;
    }

    // From here on the content is judged by the component this returns, while the item remains
    // tied to the one passed in. With a null pointer the casts below give null and their steps are
    // skipped.
    c = Collection::skipInvisibleParents (c);

    if (auto* button = dynamic_cast<juce::Button*> (c))
    {
        if (item.width == -1.0f || item.height == -1.0f)
        {
            auto textArea = getAreaForText (button->getButtonText(), {});

            if (item.width == -1.0f)   item.width = textArea.getWidth();
            if (item.height == -1.0f)  item.height = textArea.getHeight();
        }
    }

    // A markdown display needs the height its text takes at the item's width; without an
    // assigned width it is measured at the width of the area it is laid out in.
    if (auto* heightForWidth = dynamic_cast<ComponentWithHeightForWidth*> (c))
        if (item.height == -1.0f)
            item.height = heightForWidth->getHeightForWidth (item.width != -1.0f ? item.width : area.getWidth());

    if (auto* autoText = dynamic_cast<ComponentWithAutoTextSize*> (c))
    {
        if (item.width == -1.0f || item.height == -1.0f)
        {
            auto textArea = getAreaForText (autoText->getTextForAutoSize(), {});

            if (item.height == -1.0f)  item.height = textArea.getHeight();
            if (item.width == -1.0f)   item.width = textArea.getWidth() + 4.0f;
        }
    }

    if (auto* flexbox = dynamic_cast<FlexboxComponent*> (c))
    {
        // A wrapper forwards its layout to the child that took over its identity.
        if (flexbox->isWrapper() && flexbox->getNumChildComponents() > 0)
        {
            auto childItem = flexbox->getFirstChildBounds (area);
            // The item describes the child's layout but has to move the wrapper, since that is
            // what lies in the flex box being laid out. It is returned at once, so the wrapper's
            // own order and flex factors are not applied.
            childItem.associatedComponent = c;
            return childItem;
        }

        // The automatic width comes first because the automatic height is worked out from the
        // item's width. Padding takes no part in the flow: a width of 200 with 10 on either side
        // gives the contents 180.
        if (getPropertyValueString ({ "width", 0 }) == "auto")
            item.width = flexbox->getAutoWidthForHeight (item.height);

        if (getPropertyValueString ({ "height", 0 }) == "auto")
            item.height = flexbox->getAutoHeightForWidth (item.width - getPixelValue (area, { "padding-left", 0 })
                                                                     - getPixelValue (area, { "padding-right", 0 }));
    }

    if (getPropertyValue ({ "order", 0 }).isValid())
        item.order = ExpressionParser::parseInteger (getPropertyValueString ({ "order", 0 }));

    item.alignSelf = (juce::FlexItem::AlignSelf) getKeywordValue ({ "align-self", 0 }, 0);

    const ExpressionContext unit { false, { 0.0f, 0.0f, 1.0f, 1.0f }, 16.0f };

    if (getPropertyValue ({ "flex-grow", 0 }).isValid())
        item.flexGrow = ExpressionParser::evaluate (getPropertyValueString ({ "flex-grow", 0 }), unit);

    if (getPropertyValue ({ "flex-shrink", 0 }).isValid())
        item.flexShrink = ExpressionParser::evaluate (getPropertyValueString ({ "flex-shrink", 0 }), unit);

    if (getPropertyValue ({ "flex-basis", 0 }).isValid())
        item.flexBasis = ExpressionParser::evaluate (getPropertyValueString ({ "flex-basis", 0 }), unit);

    return item;
}

juce::String StyleSheet::getURLFromProperty (const PropertyKey& key) const
{
    auto text = getPropertyValueString (key);

    if (! text.startsWith ("url"))
        return {};

    // Cutting at the last bracket keeps brackets within the address: url("a(1).png") gives
    // a(1).png without the quotes.
    return text.fromFirstOccurrenceOf ("url(", false, false).upToLastOccurrenceOf (")", false, false)
               .trim().unquoted();
}

//==============================================================================
void StyleSheet::addProperty (const std::vector<PseudoState>& variants, PropertyType type, bool important,
                              const juce::String& name, const juce::String& value)
{
    if (type == PropertyType::Variable)
    {
        // Variables belong to the whole sheet, not to a state or pseudo-element, so this returns
        // before the variants are looked at. The leading "--" is dropped; a name with nothing
        // after it becomes "-", because an Identifier must not be empty.
        setPropertyVariable (juce::Identifier (name.length() > 2 ? name.substring (2) : juce::String ("-")), value);
        return;
    }

    auto isReset = value == "initial" || value == "unset" || value == "inherit";
    auto appends = type == PropertyType::Transform || type == PropertyType::Shadow;

    for (auto& variant : variants)
    {
        auto index = (int) variant.element;

        if (! juce::isPositiveAndBelow (index, numPseudoElements))
            continue;

        auto& list = properties[index];
        bool stored = false;

        for (auto& p : list)
        {
            if (! sameName (p.name, name))
                continue;

            for (auto& e : p.entries)
            {
                if (e.stateFlags != variant.stateFlags)
                    continue;

                // Set before the importance is tested, so a weaker declaration that loses is
                // dropped and does not get a second entry for the same state.
                stored = true;

                // Compares two flags: a normal declaration cannot replace an important one, while
                // between equals the later one wins.
                if (important < e.value.important)
                    break;

                // A reset replaces the text and leaves the entry's importance as it is. Transforms
                // and shadows collect their values in one entry instead of replacing them, as long
                // as the state already has one.
                if (isReset)
                    e.value.valueText = "default";
                else if (appends)
                    e.value.appendToValue (value);
                else
                    e.value = PropertyValue (type, value, important);

                break;
            }

            if (! stored)
            {
                p.entries.push_back ({ variant.stateFlags, PropertyValue (type, isReset ? juce::String ("default") : value, important) });
                stored = true;
            }

            break;
        }

        // Appending waits until the loop over the list is over, since a push_back there would
        // invalidate its iterators.
        if (! stored)
        {
            Property p;
            p.name = name;
            p.entries.push_back ({ variant.stateFlags, PropertyValue (type, isReset ? juce::String ("default") : value, important) });
            list.push_back (std::move (p));
        }
    }
}

void StyleSheet::setPropertyVariable (const juce::Identifier& name, const juce::var& value)
{
    if (varProperties == nullptr)
        varProperties = new juce::DynamicObject();

    varProperties->setProperty (name, value);
}

void StyleSheet::setDefaultColour (const juce::String& propertyName, juce::Colour c)
{
    defaultColours[propertyName] = c;
}

void StyleSheet::copyVariablesFrom (const StyleSheet& other)
{
    if (other.varProperties == nullptr)
        return;

    if (varProperties == nullptr)
    {
        // A clone and not a shared pointer: variables set on this sheet later must not show up in
        // the other one.
        varProperties = other.varProperties->clone();
        return;
    }

    for (auto& nv : other.varProperties->getProperties())
        varProperties->setProperty (nv.name, nv.value);
}

void StyleSheet::copyPropertiesFrom (const StyleSheet& other, bool overwrite, const juce::StringArray& allowedNames)
{
    // Variables are merged regardless of the arguments: incoming ones replace those of the same
    // name even when overwrite is false, and the name filter does not touch them.
    copyVariablesFrom (other);

    for (int i = 0; i < numPseudoElements; ++i)
    {
        auto& list = properties[i];
        auto& incomingList = other.properties[i];

        if (incomingList.empty())
            continue;

        std::optional<NamePositions> positions;

        // Counts both lists because every incoming name may turn out to be new: 100 and 20 names
        // fit the limit of 128, 100 and 40 are searched one by one.
        if (NamePositions::fits (list.size() + incomingList.size()))
            positions.emplace (list);

        for (auto& incoming : incomingList)
        {
            if (incoming.name == "all")
            {
                if (incoming.entries.empty())
                    continue;

                // "all" gives its first value to every entry that the list holds at this moment,
                // whatever the overwrite flag says. Properties that come after it in the incoming
                // sheet are merged normally, and "all" itself is not stored.
                for (auto& p : list)
                    for (auto& e : p.entries)
                        e.value = incoming.entries.front().value;

                continue;
            }

            // An empty list of names means no filter.
            if (! allowedNames.isEmpty()
                 && std::none_of (allowedNames.begin(), allowedNames.end(), [&] (const juce::String& n) { return sameName (n, incoming.name); }))
                continue;

            Property* existing = nullptr;

            if (positions.has_value())
            {
                if (auto index = positions->find (incoming.name, hashOfName (incoming.name)); index >= 0)
                    existing = &list[(size_t) index];
            }
            else
            {
                auto it = std::find_if (list.begin(), list.end(), [&] (const Property& p) { return sameName (p.name, incoming.name); });
                existing = it != list.end() ? &*it : nullptr;
            }

            if (existing == nullptr)
            {
                // May move the list's elements, so the pointer to an existing property is looked
                // up anew for each incoming one.
                list.push_back (incoming);

                if (positions.has_value())
                    positions->add (list.size() - 1);

                continue;
            }

            for (auto& entry : incoming.entries)
            {
                auto same = std::find_if (existing->entries.begin(), existing->entries.end(),
                                          [&] (const Property::Entry& e) { return e.stateFlags == entry.stateFlags; });

                // States are merged one by one: a state that the property lacks is added even
                // without overwrite, so the other sheet fills gaps. An existing value gives way
                // only with overwrite, and not to a less important one.
                if (same == existing->entries.end())
                    existing->entries.push_back (entry);
                else if (overwrite && entry.value.important >= same->value.important)
                    same->value = entry.value;
            }
        }

        // getPropertyValue walks the entries from the back and depends on this order to prefer the
        // highest flags. A state added above may have broken it: 0 and 4 followed by a new 2 must
        // become 0, 2 and 4.
        auto byState = [] (const Property::Entry& a, const Property::Entry& b) { return a.stateFlags < b.stateFlags; };

        for (auto& p : list)
            if (! std::is_sorted (p.entries.begin(), p.entries.end(), byState))
                std::stable_sort (p.entries.begin(), p.entries.end(), byState);
    }
}

void StyleSheet::inheritProperties (const StyleSheet* other)
{
    if (other != nullptr)
        copyPropertiesFrom (*other, true, keywords->getInheritedProperties());
}

//==============================================================================
juce::String StyleSheet::getSelectorName() const
{
    // A name is given only to a sheet that consists of a single at-rule selector without parents;
    // others yield an empty string.
    if (selectors.size() == 1 && selectors[0]->parentSelectors.empty() && selectors[0]->thisSelectors.size() == 1
         && selectors[0]->thisSelectors[0].selector.type == SelectorType::AtRule)
        return selectors[0]->thisSelectors[0].selector.name;

    return {};
}

bool StyleSheet::matchesSelectorList (const ComplexSelector::List& other) const
{
    // The order of the selectors does not matter: with equal counts, each selector of this sheet
    // has to find an equal one somewhere in the other list.
    if (selectors.size() != other.size())
        return false;

    for (auto* s : selectors)
    {
        bool found = false;

        for (auto* o : other)
            found = found || *s == *o;

        if (! found)
            return false;
    }

    return true;
}

bool StyleSheet::matchesRawList (const std::vector<Selector>& list) const
{
    for (auto* s : selectors)
        if (s->matchesSelectorList (list, {}))
            return true;

    return false;
}

void StyleSheet::updateDrawableFlags()
{
    // The flags are a snapshot. Neither addProperty nor copyPropertiesFrom refreshes them, so this
    // has to run again after the properties change.
    for (int i = 0; i < numPseudoElements; ++i)
    {
        drawableFlags[i] = false;

        for (auto& p : properties[i])
        {
            for (auto& e : p.entries)
            {
                auto t = (PropertyType) e.value.valueType;

                if (t == PropertyType::Transform || t == PropertyType::Border || t == PropertyType::BorderRadius
                     || t == PropertyType::Colour || t == PropertyType::Shadow || t == PropertyType::Font
                     || t == PropertyType::Variable)
                    drawableFlags[i] = true;
            }
        }
    }
}

void StyleSheet::setupComponent (CSSRootComponent* root, juce::Component* c, int stateFlags) const
{
    if (c == nullptr)
        return;

    // The casts are separate tests and not alternatives, since a component can pass more than one
    // of them.
    if (auto* editor = dynamic_cast<juce::TextEditor*> (c))
        setupTextEditor (root, *editor, stateFlags);

    if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (c))
    {
        if (auto* table = header->findParentComponentOfClass<juce::TableListBox>())
        {
            // A header without an assigned height reports -1, which loses against the height of a
            // line of text with its padding and margin.
            auto h = juce::jmax (getFlexItem (header, {}).height, getAreaForText ("M", {}).getHeight());
            table->setHeaderHeight (juce::roundToInt (h));
        }
    }

    if (auto* list = dynamic_cast<juce::ListBox*> (c))
        setupListBox (root, *list);
}

void StyleSheet::setColourFromStyleSheet (juce::Component& c, int stateFlags, int colourId, const juce::String& propertyName) const
{
    // The present colour is passed as the default, so a property that the sheet lacks normally
    // leaves the widget as it was. Of a gradient, only the plain colour can be handed over.
    const auto current = c.findColour (colourId);
    c.setColour (colourId, getColourOrGradient ({}, { propertyName, stateFlags }, current).colour);
}

void StyleSheet::setupTextEditor (CSSRootComponent* root, juce::TextEditor& editor, int stateFlags) const
{
    setColourFromStyleSheet (editor, stateFlags, juce::CaretComponent::caretColourId, "caret-color");

    auto bounds = editor.getLocalBounds().toFloat();
    // The editor has no margin or padding of its own, so both are folded into its border: a left
    // margin of 4 and a left padding of 6 give a left border of 10. The distances follow the order
    // of juce::BorderSize: top, left, bottom, right.
    auto inner = getPositionedArea (getPositionedArea (bounds, { "margin", stateFlags }), { "padding", stateFlags });
    editor.setBorder ({ juce::roundToInt (inner.getY() - bounds.getY()), juce::roundToInt (inner.getX() - bounds.getX()),
                        juce::roundToInt (bounds.getBottom() - inner.getBottom()), juce::roundToInt (bounds.getRight() - inner.getRight()) });

    editor.setJustification (getJustification (PseudoState (stateFlags), juce::Justification::left,
                                               juce::Justification::verticallyCentred));
    editor.setIndents (0, 0);
    editor.applyFontToAllText (getFont ({}, editor.getLocalBounds().toFloat()));
    editor.setColour (juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);

    // The colour has to be set before it is applied to the text, because the next line reads it
    // back from the editor. Setting it alone affects new text and leaves what is already there
    // unchanged.
    setColourFromStyleSheet (editor, stateFlags, juce::TextEditor::textColourId, "color");
    editor.applyColourToAllText (editor.findColour (juce::TextEditor::textColourId));

    if (root != nullptr)
    {
        // Selected text is styled by a sheet of its own, and without such a rule the highlight
        // colours stay as they are.
        if (auto selection = root->css.getWithAllStates (&editor, Selector (SelectorType::Class, "::selection")))
        {
            selection->setColourFromStyleSheet (editor, 0, juce::TextEditor::highlightedTextColourId, "color");
            selection->setColourFromStyleSheet (editor, 0, juce::TextEditor::highlightColourId, "background");
        }
    }
}

void StyleSheet::setupListBox (CSSRootComponent* root, juce::ListBox& list) const
{
    // A row is as high as one line of text in the list's font, including the sheet's padding and
    // margin.
    list.setRowHeight (juce::roundToInt (getAreaForText ("M", {}).getHeight()));

    if (root != nullptr)
    {
        if (auto bar = root->css.getWithAllStates (&list, Selector (ElementType::Scrollbar)))
        {
            auto thickness = (float) list.getViewport()->getScrollBarThickness();
            // The current thickness is the default, so a scrollbar sheet without a width changes
            // nothing.
            list.getViewport()->setScrollBarThickness (juce::roundToInt (bar->getPixelValue ({}, { "width", 0 }, thickness)));
        }
    }
}

} // namespace orvo::simple_css
