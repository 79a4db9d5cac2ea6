#pragma once

#include "ui/controls/draw_actions/DrawActions.h"

namespace orvo::ScriptedDrawActions
{

/** The recorded drawing commands of a script's paint routine. Each holds the values the script
    gave and makes one call on the graphics context when the panel replays its list (message
    thread); the script thread only builds them.
*/

/** Fills the whole clip region with a colour. */
class fillAll  : public DrawActions::ActionBase
{
public:
    explicit fillAll (juce::Colour c) : colour (c) {}

    static constexpr const char* typeName = "fillAll";

    void perform (juce::Graphics& g) override                     { g.fillAll (colour); }
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    const juce::Colour colour;
};

/** Sets the colour of the following fills and texts. */
class setColour  : public DrawActions::ActionBase
{
public:
    explicit setColour (juce::Colour c) : colour (c) {}

    static constexpr const char* typeName = "setColour";

    void perform (juce::Graphics& g) override                     { g.setColour (colour); }
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    const juce::Colour colour;
};

/** Fills a rectangle with the current colour or fill. */
class fillRect  : public DrawActions::ActionBase
{
public:
    explicit fillRect (juce::Rectangle<float> r) : area (r) {}

    static constexpr const char* typeName = "fillRect";

    void perform (juce::Graphics& g) override                     { g.fillRect (area); }
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    const juce::Rectangle<float> area;
};

/** Draws one line of text into an area, shortened with an ellipsis when it does not fit. */
class drawText  : public DrawActions::ActionBase
{
public:
    drawText (const juce::String& t, juce::Rectangle<float> r, juce::Justification j = juce::Justification::centred)
        : text (t), area (r), justification (j) {}

    static constexpr const char* typeName = "drawText";

    void perform (juce::Graphics& g) override                     { g.drawText (text, area, justification, true); }
    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    const juce::String text;
    const juce::Rectangle<float> area;
    const juce::Justification justification;
};

/** Draws an image into an area with a placement (a panel's fixed image: centred, 36). */
class drawImageWithin  : public DrawActions::ActionBase
{
public:
    drawImageWithin (const juce::Image& img, juce::Rectangle<float> r, juce::RectanglePlacement p = juce::RectanglePlacement (36))
        : image (img), area (r), placement (p) {}

    static constexpr const char* typeName = "drawImageWithin";

    void perform (juce::Graphics& g) override
    {
        if (image.isValid())
            g.drawImage (image, area, placement);
    }

    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    const juce::Image image;
    const juce::Rectangle<float> area;
    const juce::RectanglePlacement placement;
};

} // namespace orvo::ScriptedDrawActions
