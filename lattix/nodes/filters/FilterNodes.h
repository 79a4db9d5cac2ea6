/*
 * Turns nine filter subtypes into node types and lets other code visit them without listing them
 * again. Two alias templates wrap a subtype in the same multi-channel filter and node base and
 * differ in the voice count alone. The named aliases pair a plain name with its _poly twin, and
 * forEachFilterNodePair hands each pair to a callable. No node object is created here.
 */
#pragma once

#include "engine/modules/filters/LadderSubType.h"
#include "engine/modules/filters/LinkwitzRiley.h"
#include "engine/modules/filters/MoogFilterSubType.h"
#include "engine/modules/filters/PhaseAllpassSubType.h"
#include "engine/modules/filters/RingmodFilterSubType.h"
#include "engine/modules/filters/SimpleOnePoleSubType.h"
#include "engine/modules/filters/StateVariableEqSubType.h"
#include "engine/modules/filters/StateVariableFilterSubType.h"
#include "engine/modules/filters/StaticBiquadSubType.h"
#include "lattix/nodes/filters/FilterNodeBase.h"

namespace lattix::filters
{

/** The eighteen filter nodes: each subtype as a monophonic and a 256-voice node. */
template <class SubType> using FilterMono = FilterNodeBase<orvo::MultiChannelFilter<SubType>, 1>;
// The voice count is part of the type, so a node and its _poly twin are separate classes to the
// compiler.
template <class SubType> using FilterPoly = FilterNodeBase<orvo::MultiChannelFilter<SubType>, 256>;

using ladder = FilterMono<orvo::LadderSubType>;
using ladder_poly = FilterPoly<orvo::LadderSubType>;
using linkwitzriley = FilterMono<orvo::LinkwitzRiley>;
using linkwitzriley_poly = FilterPoly<orvo::LinkwitzRiley>;
using moog = FilterMono<orvo::MoogFilterSubType>;
using moog_poly = FilterPoly<orvo::MoogFilterSubType>;
using allpass = FilterMono<orvo::PhaseAllpassSubType>;
using allpass_poly = FilterPoly<orvo::PhaseAllpassSubType>;
using ring_mod = FilterMono<orvo::RingmodFilterSubType>;
using ring_mod_poly = FilterPoly<orvo::RingmodFilterSubType>;
using one_pole = FilterMono<orvo::SimpleOnePoleSubType>;
using one_pole_poly = FilterPoly<orvo::SimpleOnePoleSubType>;
using svf_eq = FilterMono<orvo::StateVariableEqSubType>;
using svf_eq_poly = FilterPoly<orvo::StateVariableEqSubType>;
using svf = FilterMono<orvo::StateVariableFilterSubType>;
using svf_poly = FilterPoly<orvo::StateVariableFilterSubType>;
using biquad = FilterMono<orvo::StaticBiquadSubType>;
using biquad_poly = FilterPoly<orvo::StaticBiquadSubType>;

/** Calls f with a null pointer of each (mono, poly) node pair, in the factory's order. */
template <typename F>
void forEachFilterNodePair (F&& f)
{
    // The pointers carry a type and nothing else: f must accept different pointer types on each
    // call, as a generic lambda does, and must not dereference them. A filter with aliases above
    // but no line here is not visited.
    f ((one_pole*) nullptr, (one_pole_poly*) nullptr);
    f ((svf*) nullptr, (svf_poly*) nullptr);
    f ((svf_eq*) nullptr, (svf_eq_poly*) nullptr);
    f ((biquad*) nullptr, (biquad_poly*) nullptr);
    f ((ladder*) nullptr, (ladder_poly*) nullptr);
    f ((ring_mod*) nullptr, (ring_mod_poly*) nullptr);
    f ((moog*) nullptr, (moog_poly*) nullptr);
    f ((allpass*) nullptr, (allpass_poly*) nullptr);
    f ((linkwitzriley*) nullptr, (linkwitzriley_poly*) nullptr);
}

} // namespace lattix::filters
