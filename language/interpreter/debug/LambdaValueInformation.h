#pragma once

#include "language/interpreter/debug/DebugInformation.h"

#include <functional>

namespace orvo
{

/** A debug entry whose value a function produces on demand (a register, a constant, an element
    of an array...). The value is cached until it reads undefined; arrays, objects and buffers
    get child entries that read their parent's current value through a weak reference.
*/
class LambdaValueInformation  : public DebugInformation
{
public:
    using ValueFunction = std::function<juce::var()>;

    /** Calls the function at once; it must not be empty. */
    LambdaValueInformation (const ValueFunction& f, const juce::Identifier& id,
                            const juce::Identifier& namespaceId, int category,
                            DebugableObjectBase::Location location, const juce::String& description = {});

    ~LambdaValueInformation() override              { masterReference.clear(); }

    /** Calls the function when forced or when the cache is undefined. */
    juce::var getValue (bool forceRefresh = false) const;

    void setAutocompleteable (bool shouldBe)          { autocompleteSet = true; autocompleteable = shouldBe; }

    juce::String getTextForName() const override;
    juce::String getTextForDataType() const override;

    /** Reads the value anew every time. */
    juce::String getTextForValue() const override;
    DebugableObjectBase::Location getLocation() const override      { return location; }
    juce::AttributedString getDescription() const override          { return description; }
    bool isAutocompleteable() const override;
    int getNumChildElements() const override;
    Ptr getChildElement (int index) override;
    DebugableObjectBase* getDebugableObject() override;
    juce::var getVariantCopy() const override                        { return getValue(); }

private:
    mutable juce::var cachedValue;
    juce::Identifier id, namespaceId;
    DebugableObjectBase::Location location;
    bool autocompleteSet = false;
    bool autocompleteable = true;
    juce::AttributedString description;
    ValueFunction valueFunction;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LambdaValueInformation)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaValueInformation)
};

} // namespace orvo
