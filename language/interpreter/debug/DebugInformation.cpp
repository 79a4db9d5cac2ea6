/*
 * Gives a debug entry the texts for its category and value, and the popup a view opens for it. A
 * popup request goes to the entry's own debuggable object first, and only then to a viewer chosen
 * by what the value copy holds. The viewers come from two factory pointers shared by all entries,
 * so they must be installed before the first popup that needs them.
 */
#include "language/interpreter/debug/DebugInformation.h"
#include "language/interpreter/debug/DebugHelpers.h"

#include <atomic>

namespace orvo
{

juce::String DebugInformation::getTextForCategory (int category)
{
    switch (category)
    {
        case RegisterVariables: return "Register";
        case Variables:         return "Variables";
        case Constants:         return "Constant";
        case InlineFunction:    return "InlineFunction";
        case Globals:           return "Globals";
        case Callback:          return "Callback";
        case ExternalFunction:  return "ExternalFunction";
        case Namespace:         return "Namespace";
        default:                return {};
    }
}

juce::String DebugInformation::getTextForType() const
{
    return DebugHelpers::getVarType (getVariantCopy());
}

//==============================================================================
static std::atomic<DebugInformation::ValueViewerFactory>& getValueViewerFactory()
{
    // Built on first use, so a setter may run during static initialisation; atomic, so installing
    // and reading may happen on different threads.
    static std::atomic<DebugInformation::ValueViewerFactory> factory { nullptr };
    return factory;
}

void DebugInformation::setValueViewerFactory (ValueViewerFactory f) noexcept
{
    getValueViewerFactory().store (f);
}

static std::atomic<DebugInformation::BufferViewerFactory>& getBufferViewerFactory()
{
    static std::atomic<DebugInformation::BufferViewerFactory> factory { nullptr };
    return factory;
}

void DebugInformation::setBufferViewerFactory (BufferViewerFactory f) noexcept
{
    getBufferViewerFactory().store (f);
}

juce::Component* DebugInformation::createPopupComponent (const juce::MouseEvent& e, juce::Component* c)
{
    if (auto* own = DebugInformationBase::createPopupComponent (e, c))
        return own;

    const auto value = getVariantCopy();

    // Tested before the array check because [buffer, 1] is also an array and would otherwise open
    // as JSON.
    if (DebugHelpers::canBeShownAsBuffers (value))
    {
        if (auto factory = getBufferViewerFactory().load())
            return factory (*this, c);

        // Ends here without a plot factory: a buffer value does not fall through to the JSON view.
        return nullptr;
    }

    const bool isArray = value.isArray();
    // A debuggable object can be a dynamic object too; it was already asked for its popup above,
    // so it gets no JSON view.
    const bool isPlainObject = value.getDynamicObject() != nullptr && DebugHelpers::getDebugableObject (value) == nullptr;

    if (! (isArray || isPlainObject))
        return nullptr;

    if (auto factory = getValueViewerFactory().load())
        return factory (DebugHelpers::convertForDisplay (value),
                        (isArray ? "Show Array: " : "Show Object: ") + getTextForName());

    return nullptr;
}

} // namespace orvo
