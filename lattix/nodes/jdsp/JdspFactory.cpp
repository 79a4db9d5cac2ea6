/*
 * Defines the parameter lists of the compressor and the Linkwitz-Riley filter and registers the
 * family's nodes with the factory. Each parameter ties a range, a default and a text converter to
 * a setter of the node instance, so a value change ends in that setter. Ranges with a wide span
 * get a skew computed from the value that should sit at mid-travel.
 */
#include "lattix/nodes/jdsp/JdspFactory.h"

#include "lattix/core/DataWrapper.h"
#include "lattix/core/IllegalPolyNode.h"
#include "lattix/core/InterpretedCreators.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/jdsp/JChorus.h"
#include "lattix/nodes/jdsp/JCompressor.h"
#include "lattix/nodes/jdsp/JDelay.h"
#include "lattix/nodes/jdsp/JLinkwitzRiley.h"
#include "lattix/nodes/jdsp/JPanner.h"

namespace lattix::jdsp
{

namespace
{
    // Solves ((centre - start) / (end - start)) ^ skew = 0.5, which puts the centre at the
    // normalised position 0.5. For 20 to 20000 with centre 1000 the proportion is about 0.049 and
    // the skew about 0.23. The centre must lie strictly between the bounds: at the end the divisor
    // is log (1) = 0.
    double skewForCentre (double start, double end, double centre)
    {
        return (double) (float) (std::log (0.5) / std::log ((centre - start) / (end - start)));
    }

    // The callback holds the node's address, so the node has to outlive the list's users and stay
    // where it is.
    void add (parameter::data::List& list, const char* name, ParameterRange r, double defaultValue, const char* converter,
              parameter::ParameterCallback cb, const juce::StringArray& valueNames = {})
    {
        parameter::data d (name, r, defaultValue);
        d.callback = cb;
        d.converter = converter;
        d.valueNames = valueNames;
        list.add (d);
    }
}

void jcompressor::createParameters (parameter::data::List& list)
{
    using Self = jcompressor;
    add (list, "Treshold", ParameterRange (-100.0, 0.0, 0.0, skewForCentre (-100.0, 0.0, -12.0)), 0.0, "Decibel",
         parameter::ParameterCallback::forMember<Self, &Self::setThreshold> (this));
    add (list, "Ratio", ParameterRange (1.0, 32.0, 0.0, skewForCentre (1.0, 32.0, 8.0)), 1.0, "Undefined",
         parameter::ParameterCallback::forMember<Self, &Self::setRatio> (this));
    add (list, "Attack", ParameterRange (0.0, 300.0, 0.0, skewForCentre (0.0, 300.0, 50.0)), 1.0, "Time",
         parameter::ParameterCallback::forMember<Self, &Self::setAttack> (this));
    add (list, "Release", ParameterRange (0.0, 300.0, 0.0, skewForCentre (0.0, 300.0, 10.0)), 100.0, "Time",
         parameter::ParameterCallback::forMember<Self, &Self::setRelease> (this));
}

void jlinkwitzriley::createParameters (parameter::data::List& list)
{
    using Self = jlinkwitzriley;
    add (list, "Frequency", ParameterRange (20.0, 20000.0, 0.0, skewForCentre (20.0, 20000.0, 1000.0)), 2000.0, "Frequency",
         parameter::ParameterCallback::forMember<Self, &Self::setFrequency> (this));
    // The step of 1 yields the indices 0, 1 and 2, which setType casts to the JUCE filter type;
    // the names must keep that order.
    add (list, "Type", ParameterRange (0.0, 2.0, 1.0), 0.0, "Undefined",
         parameter::ParameterCallback::forMember<Self, &Self::setType> (this), { "LP", "HP", "AP" });
}

Factory::Factory (DspNetwork* n)
    : NodeFactory (n)
{
    // a polyphonic network shows the chorus and the compressor but cannot run them
    registerPolyNode<Wrapped<jchorus>, Wrapped<wrap::illegal_poly<jchorus>>>();
    // Registered without a polyphonic counterpart, since its base class asserts a single voice.
    // The data wrapper supplies the filter slot in which the curve is drawn.
    registerNode<Wrapped<wrap::data<jlinkwitzriley, data::pimpl::dynamicT<orvo::FilterDataObject>>>>();
    registerPolyNode<Wrapped<jdelay<1>>, Wrapped<jdelay<256>>>();
    registerPolyNode<Wrapped<jdelay_thiran<1>>, Wrapped<jdelay_thiran<256>>>();
    registerPolyNode<Wrapped<jdelay_cubic<1>>, Wrapped<jdelay_cubic<256>>>();
    using Compressor = wrap::data<jcompressor, data::dynamic::displaybuffer>;
    registerPolyNode<WrappedMod<Compressor>, WrappedMod<wrap::illegal_poly<Compressor>>>();
    registerPolyNode<Wrapped<jpanner<1>>, Wrapped<jpanner<256>>>();
}

} // namespace lattix::jdsp
