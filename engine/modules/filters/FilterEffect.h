#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/processors/base/ProcessorWithExternalData.h"

namespace orvo
{

//==============================================================================
/** The base of filter modules that a filter graph follows by polling: one filter data
    object, which the module feeds with its response, and that response on request.

    Graph panels list and connect to every module of this kind without knowing its type.
*/
class FilterEffect  : public ProcessorWithSingleStaticExternalData
{
public:
    explicit FilterEffect (MainController* mc);
    ~FilterEffect() override;

    /** The response to draw now. Message thread. */
    virtual juce::IIRCoefficients getFilterCoefficients() const = 0;

    /** The module's one filter data object. */
    FilterDataObject* getFilterDataObject() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (FilterEffect)
};

} // namespace orvo
