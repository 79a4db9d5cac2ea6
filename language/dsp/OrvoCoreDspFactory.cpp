#include "language/dsp/OrvoCoreDspFactory.h"

#include "language/dsp/ScriptingDspModules.h"

namespace orvo
{

namespace
{
    template <typename ModuleType>
    DspBaseObject* makeModule()
    {
        return new (std::nothrow) ModuleType();
    }

    /** One identifier per module for the life of the program, so that every core factory
        holds the same identifier objects.
    */
    template <typename ModuleType>
    const juce::Identifier& getModuleId (const char* name)
    {
        static const juce::Identifier id (name);
        return id;
    }
}

OrvoCoreDspFactory::OrvoCoreDspFactory()
{
    registerModules();
}

juce::Identifier OrvoCoreDspFactory::getId() const
{
    static const juce::Identifier id ("core");
    return id;
}

void OrvoCoreDspFactory::registerModules()
{
    using namespace ScriptingDsp;

    registerModule (getModuleId<Delay> ("delay"), makeModule<Delay>);
    registerModule (getModuleId<SignalSmoother> ("smoother"), makeModule<SignalSmoother>);
    registerModule (getModuleId<SmoothedGainer> ("smoothed_gainer"), makeModule<SmoothedGainer>);
    registerModule (getModuleId<StereoWidener> ("stereo"), makeModule<StereoWidener>);
    registerModule (getModuleId<SineGenerator> ("sine"), makeModule<SineGenerator>);
    registerModule (getModuleId<NoiseGenerator> ("noise"), makeModule<NoiseGenerator>);
    registerModule (getModuleId<Allpass> ("allpass"), makeModule<Allpass>);
    registerModule (getModuleId<MidSideEncoder> ("ms_encoder"), makeModule<MidSideEncoder>);
    registerModule (getModuleId<PeakMeter> ("peak_meter"), makeModule<PeakMeter>);
    registerModule (getModuleId<AdditiveSynthesiser> ("additive_synth"), makeModule<AdditiveSynthesiser>);
    registerModule (getModuleId<GlitchCreator> ("glitch_creator"), makeModule<GlitchCreator>);
    registerModule (getModuleId<Biquad> ("biquad"), makeModule<Biquad>);
}

} // namespace orvo
