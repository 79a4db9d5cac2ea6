#pragma once

#include "scripting/components/dyncomp/Base.h"

namespace orvo::dyncomp
{

/** A dynamic component that shows one framework widget filling its area; styling, colours,
    children and refreshes go to that widget. It listens to the type's own properties of the
    node and hands each change to updateWrapperProperty(). Message thread only.
*/
template <typename WidgetType>
class WrapperBase  : public Base
{
public:
    WrapperBase (Data::Ptr d, const juce::ValueTree& node, juce::Array<juce::Identifier> ownProperties)
        : Base (d, node),
          widget (node.getProperty ("id").toString())
    {
        addAndMakeVisible (widget);

        if (! ownProperties.isEmpty())
            wrapperPropertyListener.setCallback (dataTree, ownProperties, valuetree::AsyncMode::Asynchronously,
                [this] (const juce::Identifier& id, const juce::var& v) { updateWrapperProperty (id, v); });
    }

    ~WrapperBase() override
    {
        wrapperPropertyListener.reset();
    }

    /** One of the type's own properties changed (or is delivered the first time). */
    virtual void updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue) = 0;

    bool isWrapper() const override                         { return true; }
    void resized() override                                 { widget.setBounds (getLocalBounds()); }

    WidgetType& getWidget() noexcept                        { return widget; }

protected:
    /** The tooltip of the node, for the widgets that take one. */
    juce::String getTooltipText() const                     { return dataTree.getProperty ("tooltip").toString(); }

    WidgetType widget;

private:
    valuetree::PropertyListener wrapperPropertyListener;
};

} // namespace orvo::dyncomp
