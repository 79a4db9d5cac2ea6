/*
 * Sets filter modules up with exactly one external filter data object and returns it cast, null if
 * the cast fails.
 */
#include "engine/modules/filters/FilterEffect.h"

namespace orvo
{

FilterEffect::FilterEffect (MainController* mc)
    : ProcessorWithSingleStaticExternalData (mc, DataType::FilterCoefficients, 1)
{
}

FilterEffect::~FilterEffect() = default;

FilterDataObject* FilterEffect::getFilterDataObject() const noexcept
{
    return dynamic_cast<FilterDataObject*> (objects.getFirst().get());
}

} // namespace orvo
