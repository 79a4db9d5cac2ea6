#pragma once

#include "scripting/components/dyncomp/Base.h"

namespace orvo::dyncomp
{

/** The component of a Data's whole tree: the host of a dynamic container creates one per
    Data and shows it. It is styled as the CSS "body" with a transparent background.
*/
class Root  : public Base
{
public:
    explicit Root (Data::Ptr d);
    ~Root() override;

    /** Draws its CSS box over the whole area when a style sheet was fetched. */
    void paint (juce::Graphics& g) override;

    void updateFromData (const juce::var&) override     {}
    bool isWrapper() const override                      { return false; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Root)
};

} // namespace orvo::dyncomp
