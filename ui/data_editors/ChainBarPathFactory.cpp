/*
 * Builds vector icons from simple shapes, chosen by a string id. createPath brings the id into
 * link form, looks for it among the known ids and lets makeIcon draw the match;
 * installAsProcessorIcons routes the lookups of ProcessorIcons through the same path. The list in
 * getKnownIds and the branches of makeIcon have to agree: an id that is not in the list is never
 * drawn, and one without a branch gives an empty path.
 */
#include "ui/data_editors/ChainBarPathFactory.h"
#include "engine/processors/base/ProcessorIcons.h"

namespace orvo
{

namespace
{
    // The icons are drawn in code on a 100 x 100 grid; the shapes only need to be told apart.
    juce::Path makeIcon (const juce::String& id)
    {
        juce::Path p;

        // Adds a sine as 50 straight pieces of 2 units. The sine is subtracted because y grows
        // downwards, so the curve rises first: with one cycle and amplitude 40 it nears y = 10 at
        // a quarter of the width and is back at 50 for x = 50.
        auto wave = [&p] (float cycles, float amplitude)
        {
            p.startNewSubPath (0.0f, 50.0f);

            for (int i = 1; i <= 50; ++i)
            {
                const auto x = (float) i * 2.0f;
                p.lineTo (x, 50.0f - amplitude * std::sin (x / 100.0f * cycles * juce::MathConstants<float>::twoPi));
            }
        };

        if (id == "midi")
        {
            p.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);

            for (int i = 0; i < 5; ++i)
            {
                // Five dots run clockwise in steps of 0.375 pi, from the lower left (0.75 pi) over
                // the top (1.5 pi, i = 2) to the lower right (2.25 pi). Subtracting 6 turns a
                // dot's centre into its corner.
                const auto angle = juce::MathConstants<float>::pi * (0.75f + 0.375f * (float) i);
                p.addEllipse (50.0f + 32.0f * std::cos (angle) - 6.0f, 50.0f + 32.0f * std::sin (angle) - 6.0f, 12.0f, 12.0f);
            }
        }
        else if (id == "gain")                      { p.addTriangle (0.0f, 100.0f, 100.0f, 100.0f, 100.0f, 0.0f); }
        else if (id == "offset" || id == "combined") { p.addRectangle (0.0f, 40.0f, 100.0f, 20.0f); p.addRectangle (40.0f, 0.0f, 20.0f, 100.0f); }
        else if (id == "pitch" || id == "osc")      { wave (1.0f, 40.0f); }
        else if (id == "fx")                        { p.addStar ({ 50.0f, 50.0f }, 6, 20.0f, 50.0f); }
        else if (id == "sample-start")              { p.addTriangle (20.0f, 0.0f, 20.0f, 100.0f, 90.0f, 50.0f); p.addRectangle (0.0f, 0.0f, 10.0f, 100.0f); }
        else if (id == "group-fade")                { p.addTriangle (0.0f, 100.0f, 50.0f, 0.0f, 100.0f, 100.0f); p.addTriangle (0.0f, 0.0f, 100.0f, 0.0f, 50.0f, 100.0f); }
        else if (id == "speaker")                   { p.addRectangle (0.0f, 35.0f, 25.0f, 30.0f); p.addTriangle (25.0f, 35.0f, 60.0f, 0.0f, 60.0f, 100.0f); p.addRectangle (75.0f, 30.0f, 8.0f, 40.0f); p.addRectangle (92.0f, 20.0f, 8.0f, 60.0f); }
        else if (id == "fft")
        {
            // Bars stand on the bottom edge and fall from 96 to 12 in height; a 12.5 step with 10
            // wide bars leaves gaps of 2.5.
            for (int i = 0; i < 8; ++i)
                p.addRectangle ((float) i * 12.5f, 100.0f - (float) (8 - i) * 12.0f, 10.0f, (float) (8 - i) * 12.0f);
        }
        else if (id == "stereo")                    { p.addEllipse (0.0f, 20.0f, 60.0f, 60.0f); p.addEllipse (40.0f, 20.0f, 60.0f, 60.0f); }
        else if (id == "cpu")
        {
            p.addRectangle (20.0f, 20.0f, 60.0f, 60.0f);

            for (int i = 0; i < 4; ++i)
            {
                // Pins sit at 25, 40, 55 and 70, within the body's span of 20 to 80 and 5 units
                // clear of it.
                const auto o = 25.0f + (float) i * 15.0f;
                p.addRectangle (o, 0.0f, 5.0f, 15.0f);
                p.addRectangle (o, 85.0f, 5.0f, 15.0f);
            }
        }
        else if (id == "master-effects")            { p.addStar ({ 50.0f, 50.0f }, 8, 30.0f, 50.0f); p.addEllipse (40.0f, 40.0f, 20.0f, 20.0f); }
        else if (id == "script")
        {
            p.addTriangle (0.0f, 50.0f, 30.0f, 20.0f, 30.0f, 80.0f);
            p.addTriangle (100.0f, 50.0f, 70.0f, 20.0f, 70.0f, 80.0f);
            p.addQuadrilateral (55.0f, 0.0f, 65.0f, 0.0f, 45.0f, 100.0f, 35.0f, 100.0f);
        }
        else if (id == "polyphonic-effects")
        {
            for (int i = 0; i < 3; ++i)
                p.addStar ({ 20.0f + (float) i * 30.0f, 50.0f }, 5, 6.0f, 15.0f);
        }
        else if (id == "voice-start-modulator")     { p.addRectangle (0.0f, 0.0f, 15.0f, 100.0f); p.addRectangle (15.0f, 40.0f, 85.0f, 20.0f); }
        else if (id == "time-variant-modulator")    { wave (2.0f, 45.0f); }
        else if (id == "envelope")
        {
            p.startNewSubPath (0.0f, 100.0f);
            p.lineTo (20.0f, 0.0f);
            p.lineTo (45.0f, 40.0f);
            p.lineTo (75.0f, 40.0f);
            p.lineTo (100.0f, 100.0f);
        }

        return p;
    }
}

const juce::StringArray& ChainBarPathFactory::getKnownIds()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const juce::StringArray known { "midi", "gain", "offset", "combined", "pitch", "fx", "sample-start",
                                           "group-fade", "speaker", "fft", "stereo", "osc", "cpu", "master-effects",
                                           "script", "polyphonic-effects", "voice-start-modulator",
                                           "time-variant-modulator", "envelope" };
    return known;
}

juce::Path ChainBarPathFactory::createPath (const juce::String& id)
{
    const auto url = toLinkForm (id);
    juce::Path p;

    // The loop does not stop at a match, since each pass also registers an id; leaving early would
    // drop the later ones from ids.
    for (const auto& known : getKnownIds())
    {
        ids.addIfNotAlreadyThere (known);

        if (url == known)
            p = makeIcon (known);
    }

    return p;
}

void ChainBarPathFactory::installAsProcessorIcons()
{
    // The function captures nothing and makes a factory per call, so it does not depend on the
    // lifetime of any factory object.
    ProcessorIcons::setFactory ([] (const juce::String& iconId)
    {
        ChainBarPathFactory factory;
        return factory.createPath (iconId);
    });
}

} // namespace orvo
