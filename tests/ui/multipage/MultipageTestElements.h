#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::testing
{

/** A page element whose check answers as the test says and counts its builds. */
struct TestElement  : public Dialog::PageBase
{
    TestElement (Dialog& d, int width, const juce::var& data) : PageBase (d, width, data) {}

    void postInit() override
    {
        init();
        ++numPostInits;
    }

    juce::Result checkGlobalState (const juce::var& value) override
    {
        ++numChecks;
        lastChecked = value;
        return checkResult;
    }

    bool waitsForJob() const override { return waiting; }

    juce::Result checkResult = juce::Result::ok();
    int numPostInits = 0;
    int numChecks = 0;
    bool waiting = false;
    juce::var lastChecked;
};

/** A record that makes a test element from the description. */
inline Dialog::PageInfo::Ptr makeTestRecord (const juce::String& json)
{
    Dialog::PageInfo::Ptr record (new Dialog::PageInfo (juce::JSON::parse (json)));
    record->setCreateFunction ([] (Dialog& dialog, int w, const juce::var& data) -> Dialog::PageBase*
    {
        return new TestElement (dialog, w, data);
    });
    return record;
}

/** Gives every page record of the dialog the test element's create function. */
inline void useTestElements (Dialog& d)
{
    for (int i = 0; i < d.getNumPages(); ++i)
        d.getPageInfo (i)->setCreateFunction ([] (Dialog& dialog, int w, const juce::var& data) -> Dialog::PageBase*
        {
            return new TestElement (dialog, w, data);
        });
}

} // namespace orvo::multipage::testing
