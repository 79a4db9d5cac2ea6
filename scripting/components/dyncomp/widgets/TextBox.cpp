#include "scripting/components/dyncomp/widgets/TextBox.h"

#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

#include <cmath>

namespace orvo::dyncomp
{

TextBox::TextBox (Data::Ptr d, const juce::ValueTree& node)
    : WrapperBase (d, node, { "text" })
{
    simple_css::ComponentStyleProperties::setCustomType (widget, simple_css::Selector (simple_css::ElementType::Paragraph));
    simple_css::ComponentStyleProperties::setInlineStyle (widget, "width: 100%; height: auto;");

    initialiseWrapperCSS();
}

TextBox::~TextBox() = default;

void TextBox::writeHeight (double newHeight)
{
    // A style sheet's sizes come from scripts: keep the written height a sane whole number.
    if (! std::isfinite (newHeight))
        return;

    dataTree.setProperty ("height", Data::toInt (std::round (newHeight)), nullptr);
}

void TextBox::fetchStyle()
{
    if (auto* root = simple_css::CSSRootComponent::findInParents (this))
    {
        widget.renderer.setStyleData (root->css.createMarkdownStyle (&widget));
        textCss = root->css.getForComponent (&widget);
    }
}

void TextBox::updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue)
{
    if (id != juce::Identifier ("text"))
        return;

    // The renderer needs a width to lay the text out: without an area the text waits.
    if (getLocalBounds().isEmpty())
    {
        pending = true;
        return;
    }

    pending = false;

    // A box placed before its text came takes its style here, or it would never get one.
    if (textCss == nullptr)
        fetchStyle();

    widget.setText (Data::toText (newValue));

    if (textCss != nullptr)
        layoutDisplay (getLocalBounds());
    else if (widget.getTotalHeight() > 0.0f)
        writeHeight (widget.getTotalHeight());
}

void TextBox::resized()
{
    auto area = getLocalBounds();

    if (pending && ! area.isEmpty())
    {
        fetchStyle();
        widget.setBounds (area);
        widget.setText (Data::toText (Data::getPropertyOrDefault (dataTree, "text")));

        if (widget.getTotalHeight() > 0.0f)
        {
            writeHeight (widget.getTotalHeight());
            updatePosition ({}, {});

            // Placing it may have resized it already.
            area = getLocalBounds();
        }
    }

    layoutDisplay (area);
}

void TextBox::layoutDisplay (juce::Rectangle<int> area)
{
    if (textCss == nullptr)
    {
        widget.setBounds (area);
        return;
    }

    const auto insideMarginAndPadding = [this] (juce::Rectangle<float> r)
    {
        r = textCss->getPositionedArea (r, { "margin", 0 });
        return textCss->getPositionedArea (r, { "padding", 0 });
    };

    const auto full = area.toFloat();
    const auto inner = insideMarginAndPadding (full);
    widget.setBounds (inner.toNearestInt());

    // Margins and padding in percent grow with the box: when they grow as fast as the box
    // itself, no height fits, and writing one would only start the next, larger layout.
    constexpr float probeGrowth = 1000.0f;
    const auto extra = (double) full.getHeight() - (double) inner.getHeight();
    const auto grownFull = full.withHeight (full.getHeight() + probeGrowth);
    const auto grownExtra = (double) grownFull.getHeight() - (double) insideMarginAndPadding (grownFull).getHeight();

    if (grownExtra - extra >= (double) probeGrowth)
        return;

    writeHeight (extra + (double) widget.getTotalHeight());
}

} // namespace orvo::dyncomp
