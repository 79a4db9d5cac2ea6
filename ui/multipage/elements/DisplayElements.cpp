#include "ui/multipage/elements/DisplayElements.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

#include <cmath>
#include <cwctype>

namespace orvo::multipage::factory
{

namespace
{
    using simple_css::ComponentStyleProperties;

    bool isNameCharacter (juce::juce_wchar c)
    {
        return std::iswalnum ((wint_t) c) != 0 || c == '_';
    }

    /** What one text may still take in: a value naming itself twice would otherwise double
        the text at every level, and a few such values multiply.
    */
    struct ResolveBudget
    {
        int substitutions = MarkdownText::maxResolveSubstitutions;
        int characters = MarkdownText::maxResolvedLength;
    };

    juce::String resolve (const juce::String& text, State& state, int depth, ResolveBudget& budget)
    {
        if (! text.containsChar ('$') || depth >= MarkdownText::maxResolveDepth)
            return text;

        // A stream grows its buffer in steps; a string appended to one character at a time
        // is copied whole each time, which made a long text quadratic to read.
        juce::MemoryOutputStream result;
        auto p = text.getCharPointer();
        const auto length = text.length();
        int index = 0;

        while (index < length - 1)
        {
            const auto c = p.getAndAdvance();
            ++index;

            if (c != '$')
            {
                result.appendUTF8Char (c);
                continue;
            }

            const auto nameStart = p;

            while (index < length && isNameCharacter (*p))
            {
                p.getAndAdvance();
                ++index;
            }

            const juce::String name (nameStart, p);

            if (name.isEmpty())
                continue;

            if (budget.substitutions <= 0)
            {
                result << "$" << name;
                continue;
            }

            --budget.substitutions;
            const auto value = state.getGlobalState().getProperty (juce::Identifier (name), {}).toString();

            if (value.isEmpty())
                continue;

            const auto resolved = resolve (value, state, depth + 1, budget);
            const auto length = resolved.length();

            if (length > budget.characters)
            {
                budget.substitutions = 0;
                budget.characters = 0;
                result << "$" << name;
                continue;
            }

            budget.characters -= length;
            result << resolved;
        }

        // The last character is appended unchanged unless a name consumed it.
        if (index == length - 1)
            result.appendUTF8Char (*p);

        return result.toUTF8();
    }
}

//==============================================================================
Spacer::Spacer (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    setSize (w, 0);
}

//==============================================================================
SimpleText::SimpleText (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    textDisplay = addTextElement ({}, description[PropertyId::Text].toString());
    setSingleChildWrapper (true);
    updateStyleSheetInfo (true);
    setSize (w, textDisplay->getHeight());
}

void SimpleText::postInit()
{
    init();
    textDisplay->setText (infoObject[PropertyId::Text].toString());
}

juce::Array<std::pair<juce::Identifier, juce::var>> SimpleText::getDefaultProperties() const
{
    return { { PropertyId::Text, "### funkyNode" } };
}

//==============================================================================
juce::Image AssetImageProvider::getImage (const MarkdownLink& link, float width)
{
    const auto assetId = link.toString (MarkdownLink::Format::SanitizedUrl).substring (1);
    updateWidthFromURL (link, width);

    if (state == nullptr)
        return {};

    for (auto* a : state->getAssets())
    {
        if (a->type != Asset::Type::Image || a->id != assetId)
            continue;

        const auto img = a->toImage();

        if (! img.isValid() || img.getWidth() <= 0)
            return {};

        const auto side = (float) MarkdownParser::ImageProvider::maximumImageSide;
        const auto height = (float) img.getHeight() * width / (float) img.getWidth();

        if (! std::isfinite (height) || width > side || height > side)
            return {};

        const auto w = juce::roundToInt (width);
        const auto h = juce::roundToInt (height);

        if (w <= 0 || h <= 0)
            return {};

        return img.rescaled (w, h, juce::Graphics::mediumResamplingQuality);
    }

    return {};
}

MarkdownText::MarkdownText (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description),
      data (description),
      width (w)
{
    changeClass (simple_css::Selector (".markdown"), true);
    display.renderer.setImageProvider (new AssetImageProvider (&display.renderer, d.getState()));
    display.resizeToFit = true;

    ComponentStyleProperties::setInlineStyle (*this, "width: 100%; height: auto;");
    ComponentStyleProperties::setInlineStyle (display, "width: 100%;");
    addFlexItem (display);
    forwardInlineStyleToChildren();
    setSize (w, 0);
}

juce::String MarkdownText::resolveStateVariables (const juce::String& text, State& state)
{
    ResolveBudget budget;
    return resolve (text, state, 0, budget);
}

void MarkdownText::postInit()
{
    init();

    if (auto* cssRoot = simple_css::CSSRootComponent::findInParents (this))
        display.renderer.setStyleData (cssRoot->css.createMarkdownStyle (&display));

    auto text = data[PropertyId::Text].toString();

    if (auto* s = rootDialog.getState())
    {
        // The asset reference first: resolving variables would take its "$" for an empty
        // variable name and leave "{id}" behind.
        if (text.startsWith ("${"))
            text = s->loadText (text, true);

        text = resolveStateVariables (text, *s);
    }

    display.setSize (width, 0);
    display.setText (text);
    setSize (juce::jmax (getWidth(), width), display.getHeight());
}

void MarkdownText::resized()
{
    PageBase::resized();
    display.resized();
}

juce::Array<std::pair<juce::Identifier, juce::var>> MarkdownText::getDefaultProperties() const
{
    return { { PropertyId::Text, "### funkyNode" } };
}

//==============================================================================
Image::Image (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description)
{
    addFlexItem (imageComponent);
    ComponentStyleProperties::setInlineStyle (*this, "display:flex;gap:0px;width:100%;height:100px;");
    ComponentStyleProperties::setInlineStyle (imageComponent, "width:100%;height:100%;");
    setSize (w, 0);
}

Image::~Image()
{
    removeChildComponent (&imageComponent);
}

void Image::postInit()
{
    const auto source = infoObject[PropertyId::Source].toString();

    if (juce::URL::isProbablyAWebsiteURL (source))
    {
        imageComponent.setImage (juce::URL (source));
        return;
    }

    if (auto* s = rootDialog.getState())
        imageComponent.setImage (s->loadImage (source));

    imageComponent.repaint();
}

//==============================================================================
EventLogger::EventLogger (Dialog& d, int w, const juce::var& description)
    : PageBase (d, w, description),
      console (*d.getState())
{
    addAndMakeVisible (console);
    setSize (w, 200);
}

void EventLogger::resized()
{
    console.setBounds (getLocalBounds());
}

} // namespace orvo::multipage::factory
