#pragma once

#include "lattix/core/parameter/ParameterData.h"

namespace lattix
{

/** The base of DSP objects that describe their own parameters: the node framework builds an
    object's parameter list through createParameters, which appends the descriptions (it
    neither clears nor sorts the list). The default has no parameters.
*/
class ParameterHolder
{
public:
    virtual ~ParameterHolder() = default;

    virtual void createParameters (parameter::data::List& list)    { juce::ignoreUnused (list); }
};

/** The common base of the library's plain DSP objects (the gain, the delays, the stereo and
    pitch effects, the dynamics): a parameter holder with nothing of its own.
*/
class OrvoDspBase  : public ParameterHolder
{
public:
    ~OrvoDspBase() override = default;
};

} // namespace lattix
