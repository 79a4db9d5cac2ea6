#pragma once

#include "engine/processors/base/Processor.h"
#include "engine/processors/base/RestorableObject.h"

#include <functional>

namespace raw
{

/** The value of one parameter of the front API, held by a getter and a setter that the
    project code gives. The parameter objects of the front API's main processor keep their
    value in one, and save and restore it as a "Control" tree with its id and value.
*/
template <typename ValueType>
class LambdaStorage;

template <>
class LambdaStorage<float>  : public orvo::RestorableObject
{
public:
    using Setter = std::function<void (float)>;
    using Getter = std::function<float()>;

    LambdaStorage (orvo::Processor* processor, const juce::Identifier& parameterId);
    ~LambdaStorage() override;

    void setSetter (Setter newSetter)                       { setter = std::move (newSetter); }
    void setGetter (Getter newGetter)                       { getter = std::move (newGetter); }

    const juce::Identifier& getId() const noexcept          { return id; }
    orvo::Processor* getProcessor() const noexcept          { return processor.get(); }

    //==============================================================================
    /** A "Control" tree with "id" and "value" (void without a getter). */
    juce::ValueTree exportState() const override;

    /** Sets the tree's "value" when its "id" is this storage's; otherwise nothing. */
    void restoreState (const juce::ValueTree& state) override;

    /** The getter's result as a double, or a void var without a getter. */
    virtual juce::var getValue() const;

    /** Calls the setter with the value as float, when there is one. */
    virtual void setValue (const juce::var& newValue);

private:
    juce::Identifier id;
    juce::WeakReference<orvo::Processor> processor;
    Setter setter;
    Getter getter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaStorage)
};

} // namespace raw
