// Feeds arbitrary texts to the script SVG object's reader: as the data a script hands to
// Content.createSVG, and as the SVG text inside it. Whatever parses is fitted into a few
// rectangles and drawn, all of which must finish.
#include "engine/foundation/helpers/Utf8Text.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/SVGObject.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using orvo::ScriptingObjects::SVGObject;

    // Seeds both forms, encoded for choice 0 and as it stands for choice 1. It is well formed and
    // joins the features that refer to one another: the rect is filled by gradient g, and the use
    // element draws path p inside clip path c. Mutating one id or number therefore reaches the
    // code that looks up references.
    const char* document = R"svg(<?xml version="1.0"?>
<!-- shapes -->
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="20" height="10" viewBox="0 0 20 10">
  <defs>
    <linearGradient id="g"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f" stop-opacity="0.5"/></linearGradient>
    <clipPath id="c"><circle cx="5" cy="5" r="4"/></clipPath>
    <path id="p" d="M0 0 L10 0 Q 12 5 10 10 C 5 12 2 8 0 10 Z"/>
  </defs>
  <g transform="rotate(10) translate(1 1) scale(0.9)" opacity="0.8">
    <rect x="0" y="0" width="20" height="10" rx="2" fill="url(#g)"/>
    <use xlink:href="#p" clip-path="url(#c)" style="fill:#0f0;stroke:black;stroke-width:0.5"/>
    <polyline points="0,0 5,5 10,0" fill="none" stroke="#000" stroke-dasharray="1 1"/>
    <text x="2" y="8" font-size="4">Hi</text>
  </g>
</svg>)svg";

    // A square as large as the 16 by 16 image, a flat strip and a column one pixel wide. The
    // changing proportions make the width limit the scale in one case and the height in another.
    const juce::Rectangle<float> bounds[] = { { 0, 0, 16, 16 }, { 2, 4, 12, 3 }, { 0, 0, 1, 16 } };
}

// libFuzzer calls this once, before the first input, so the message manager that the runs below
// use already exists by then.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // The parse runs on the message thread, which this one is.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    // The object is held by a plain pointer and never deleted, so JUCE stays up for every run and
    // is not shut down while static objects are destroyed.
    juce::ignoreUnused (juceInitialiser);

    // The number given to withChoice must match the branches below: 0 for encoded data, 1 for
    // plain SVG. After the two ordinary seeds come edge cases: a use element that refers to
    // itself, empty view boxes, nan and inf, and a width of 1e39, which is beyond the float range
    // of about 3.4e38. Others aim at the running time: a dash of 0.001 along a path 1e6 long would
    // alone make a thousand million dashes.
    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText (SVGObject::encode (document))),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (document)),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><use xlink:href="#a" id="a"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg width="1e39" height="-5" viewBox="0 0 0 0"><path d="M1e38 1e38 L -1e38 nan A 5 5 0 1 1 1e30 0 z"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><path d="M0 0 L5 5 V 3 x "/><path d="M0 0 h"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg width="10" height="10"><text font-size="1e7" style="font-size:1e30">Wide</text><text font-size="nan">x</text></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><g transform="scale(nan)"><rect width="5" height="5"/></g><g transform="matrix(0,0,0,0,inf,1e30) skewX(90)"><circle r="3" stroke="#000"/></g></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><path d="M0 0 A 1e30 1e30 0 1 1 5 5 A 1e-30 1e-30 0 1 0 0 0 A 1e7 1e7 45 1 1 1 0" stroke="#000" stroke-dasharray="0.5 0"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><path d="M0 0 A 3 1e-30 0 1 0 0 1 A 1e1 00e33 0 1 1 5 50e 1-A 1e3x 1e30 0 1 1 5 5" stroke="#000"/><g transform="matrix(0,0,0,(,i#nf,1e34) scaleX(1e5)"><circle r="3"/></g></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg viewBox="0 0 10 10"><svg viewBox="0 0 0 0" width="5" height="5"><rect width="5" height="5"/></svg><svg viewBox="0 0 1e-30 1e-30" width="1e7"><circle r="2"/></svg></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><clipPath id="c"><circle r="1e7" clip-path="url(#d)"/></clipPath><clipPath id="d"><rect width="1" height="1"/></clipPath><g clip-path="url(#c)"><rect width="10" height="10" clip-path="url(#d)"/></g></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><radialGradient id="r" r="0" fx="1e30"><stop offset="nan"/><stop offset="-1e30" stop-color="#f00"/><stop offset="2"/></radialGradient><linearGradient id="l" x2="0" gradientTransform="scale(0)" xlink:href="#r"/><rect width="10" height="10" fill="url(#r)" stroke="url(#l)"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><style>.d{stroke-dasharray:0.001 0}</style><path class="d" d="M0 0 L1e6 0" stroke="#000" style="stroke-dasharray:1%"/><line x2="1e5" stroke-dasharray="-1"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg><circle r="9e7" fill="#0f0"/><rect x="-5e7" width="2" height="3e7" stroke="#000"/></svg>)svg")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText (R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><image width="4" height="2" xlink:href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=="/></svg>)svg")),
    });

    return 0;
}

// Nothing is compared here, so a fault shows only as a crash, a failed assertion or a run that
// does not end.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Scripts hand over texts, which are whole UTF-8 sequences.
    if (size == 0 || ! orvo::Utf8Text::isValid (data + 1, size - 1))
        return 0;

    // Only the lowest bit counts: a first byte of 200 gives 0, the encoded form, and 7 gives 1,
    // the plain one.
    const auto choice = data[0] % 2;
    // The input has no terminating zero, so the length must be passed, less the choice byte.
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 1), (int) (size - 1));

    if (choice == 0)
    {
        // The object as a script makes it: decoded at once, parsed by the message loop.
        juce::ReferenceCountedObjectPtr<SVGObject> svg (new SVGObject (nullptr, text));
        // Runs the loop for about a millisecond on this thread. It has to stand between the
        // constructor and the drawing, or the object would be drawn before its parse had a turn.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        // The last argument clears the image, so drawing starts from transparent pixels rather
        // than whatever the memory held.
        juce::Image image (juce::Image::ARGB, 16, 16, true);
        juce::Graphics g (image);

        // One object is drawn at all three sizes, so anything it keeps from one call meets the
        // next rectangle.
        for (const auto& r : bounds)
            svg->draw (g, r, 0.7f);
    }
    else
    {
        // Parses directly, without the message loop. Text that gives no drawing yields null, which
        // is an ordinary result and ends the run.
        if (auto drawable = SVGObject::parse (text))
        {
            juce::Image image (juce::Image::ARGB, 16, 16, true);
            juce::Graphics g (image);

            for (const auto& r : bounds)
            {
                // Sets the transform anew instead of adding to the last one, so the turns don't
                // compound. Centred placement keeps the proportions: a drawing 20 wide and 10 high
                // is scaled by 0.8, then 0.3, then 0.05.
                drawable->setTransformToFit (r, juce::RectanglePlacement::centred);
                // Gets no rectangle, so the transform must have been set just before.
                SVGObject::drawFitted (*drawable, g, 0.7f);
            }
        }
    }

    return 0;
}
