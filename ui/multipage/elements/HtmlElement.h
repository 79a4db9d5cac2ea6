#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** A piece of HTML markup turned into dialog elements; its head's styles apply to them and
    its script runs in the state's engine.
*/
class HtmlElement  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("HtmlElement"); return id; }

    HtmlElement (Dialog& d, int width, const juce::var& description);
    ~HtmlElement() override;

    void postInit() override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    int getNumChildItems() const noexcept   { return childItems.size(); }
    PageBase* getChildItem (int index) const   { return childItems[index]; }

private:
    juce::OwnedArray<PageBase> childItems;
    int width = 0;
};

} // namespace orvo::multipage::factory
