// Feeds arbitrary bytes, as a text, to the readers of the short texts that presets and module
// states keep in properties: the first byte picks a value converter's description (a mode name,
// or a size, a dot and base64 of a compressed tree) or a table's points (a size, a dot and
// base64 of the points) or a slider pack's values (a size, a dot and base64 of the floats, in
// the pack's own reader and in the one scripts call) or an audio buffer's reference (a plain
// reference, or a multi-sample one whose provider parses the rest of the text). What they accept
// must give finite lookup and slider values, table points in the unit square and a pack no
// longer than its maximum; an audio buffer's load must not throw, and a channel handed out
// before its range moves stays readable.
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "fuzz/FuzzCorpus.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace
{
    enum Form : std::uint8_t
    {
        valueConverter = 0,
        tablePoints,
        sliderPackValues,
        audioBufferReference,
        numForms
    };

    juce::String createSeedConverter()
    {
        orvo::ValueToTextConverter converter (juce::StringArray { "Sine", "Saw", "Square" });
        return converter.toString();
    }

    juce::String createSeedTable()
    {
        orvo::SampleLookupTable table;
        table.addTablePoint (0.25f, 0.75f);
        table.addTablePoint (0.5f, 0.125f);
        return table.exportData();
    }

    /** Answers every plain reference with a short buffer, as a pool whose files all exist. */
    struct AnyReferenceProvider  : public orvo::MultiChannelAudioBuffer::DataProvider
    {
        orvo::MultiChannelAudioBuffer::SampleReference::Ptr loadFile (const juce::String& reference) override
        {
            orvo::MultiChannelAudioBuffer::SampleReference::Ptr s (new orvo::MultiChannelAudioBuffer::SampleReference (reference.length() % 2 == 0, reference));
            s->buffer.setSize (1, reference.length() % 64);
            s->buffer.clear();
            s->loopRange = { reference.length() - 40, reference.length() };
            return s;
        }

        juce::File parseFileReference (const juce::String&) override    { return {}; }
    };

    /** Parses "{XYZ::Lines}" texts: one item per ";"-separated token, samples from the pool;
        a token the pool cannot load throws as a missing sample does.
    */
    struct LinesProvider  : public orvo::MultiChannelAudioBuffer::XYZProviderBase
    {
        LinesProvider() : XYZProviderBase (orvo::MultiChannelAudioBuffer::getSharedXYZPool()) {}

        orvo::ComplexDataUIBase::EditorBase* createEditor (orvo::MultiChannelAudioBuffer*) override   { return nullptr; }
        juce::Identifier getId() const override                                                    { return "Lines"; }
        orvo::MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override                { return new AnyReferenceProvider(); }

        bool parse (const juce::String& reference, juce::Array<orvo::MultiChannelAudioBuffer::XYZItem>& items) override
        {
            for (const auto& token : juce::StringArray::fromTokens (reference.fromFirstOccurrenceOf ("}", false, false), ";", ""))
            {
                orvo::MultiChannelAudioBuffer::XYZItem item;
                item.root = token.getIntValue();
                item.data = loadFromPool (token);
                items.add (item);

                if (items.size() > 64)
                    break;
            }

            return true;
        }
    };

    juce::String createSeedSliderPack()
    {
        orvo::SliderPackData pack;
        pack.setNumSliders (8);
        pack.setValue (3, 0.25f, juce::dontSendNotification);
        return pack.toBase64();
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (valueConverter, FuzzCorpus::fromText (createSeedConverter())),
        FuzzCorpus::withChoice (valueConverter, FuzzCorpus::fromText ("Decibel")),
        FuzzCorpus::withChoice (tablePoints, FuzzCorpus::fromText (createSeedTable())),
        FuzzCorpus::withChoice (sliderPackValues, FuzzCorpus::fromText (createSeedSliderPack())),
        FuzzCorpus::withChoice (audioBufferReference, FuzzCorpus::fromText ("{XYZ::Lines}60;64;72")),
        FuzzCorpus::withChoice (audioBufferReference, FuzzCorpus::fromText ("{PROJECT_FOLDER}loop.wav")),
        FuzzCorpus::withChoice (audioBufferReference, FuzzCorpus::fromText ("{XYZ::Empty}x")),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A choice byte and at least one character: JUCE reads the first character of a range
    // before it looks at the range's end.
    if (size < 2)
        return 0;

    const auto* start = reinterpret_cast<const char*> (data + 1);

    // Stored texts reach these readers as JUCE strings, which are valid UTF-8 by the time a
    // tree or a document has been parsed; JUCE's own string functions read past the end of
    // invalid sequences.
    if (! juce::CharPointer_UTF8::isValidString (start, (int) size - 1))
        return 0;
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size - 1));

    if (data[0] % numForms == valueConverter)
    {
        const auto converter = orvo::ValueToTextConverter::fromString (text);

        for (const auto value : { -1.0e20, -1.0, 0.0, 0.5, 1.0, 127.0, 1.0e12 })
            converter.getValueForText (converter.getTextForValue (value));
    }
    else if (data[0] % numForms == audioBufferReference)
    {
        orvo::MultiChannelAudioBuffer::Ptr buffer (new orvo::MultiChannelAudioBuffer());
        buffer->setProvider (new AnyReferenceProvider());
        buffer->registerXYZProvider ("Lines", [] { return new LinesProvider(); });
        buffer->registerXYZProvider ("Empty", {});

        try
        {
            buffer->fromBase64String (text);

            // A script's channel of the loaded audio stays readable after the range moves.
            const auto held = buffer->getChannelBuffer (0, false);
            buffer->setRange ({ text.length() % 7, text.length() });
            buffer->setLoopRange ({ -5, text.length() }, juce::dontSendNotification);

            if (auto* b = juce::VariantBuffer::getBuffer (held))
                for (int i = 0; i < b->size; ++i)
                    if (! std::isfinite (b->buffer.getSample (0, i)))
                        __builtin_trap();
        }
        catch (...)
        {
            // A state restore must never see an exception.
            __builtin_trap();
        }

        const auto r = buffer->getCurrentRange();

        if (r.getStart() < 0 || r.getEnd() > buffer->getTotalRange().getEnd() || buffer->getBuffer().getNumSamples() != r.getLength())
            __builtin_trap();
    }
    else if (data[0] % numForms == sliderPackValues)
    {
        orvo::SliderPackData pack;
        pack.fromBase64String (text);

        const auto numSliders = pack.getNumSliders();

        if (numSliders < 1 || numSliders > orvo::SliderPackData::maxNumSliders)
            __builtin_trap();

        for (int i = 0; i < numSliders; ++i)
            if (! std::isfinite (pack.getValue (i)))
                __builtin_trap();

        const auto values = orvo::SliderPackData::base64ToArray (text);

        if (values.size() > orvo::SliderPackData::maxNumSliders)
            __builtin_trap();
    }
    else
    {
        orvo::SampleLookupTable table;
        table.restoreData (text);

        const auto* values = table.getReadPointer();

        for (int i = 0; i < table.getTableSize(); ++i)
            if (! std::isfinite (values[i]))
                __builtin_trap();

        for (int i = 0; i < table.getNumGraphPoints(); ++i)
        {
            const auto p = table.getGraphPoint (i);

            if (p.x < 0.0f || p.x > 1.0f || p.y < 0.0f || p.y > 1.0f || p.curve < 0.0f || p.curve > 1.0f)
                __builtin_trap();
        }
    }

    return 0;
}
