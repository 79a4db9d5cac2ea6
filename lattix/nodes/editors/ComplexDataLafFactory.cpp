/*
 * Keeps one function shared by the whole program: set replaces it, and create calls it anew each
 * time, or returns null while it is empty.
 */
#include "lattix/nodes/editors/ComplexDataLafFactory.h"

namespace lattix
{

namespace
{
    ComplexDataLafFactory::Function& getFunction()
    {
        static ComplexDataLafFactory::Function f;
        return f;
    }
}

void ComplexDataLafFactory::set (Function newFunction)
{
    getFunction() = std::move (newFunction);
}

std::unique_ptr<juce::LookAndFeel> ComplexDataLafFactory::create()
{
    if (auto& f = getFunction())
        return f();

    return {};
}

} // namespace lattix
