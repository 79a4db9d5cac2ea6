#include "scripting/components/SVGObject.h"

#include "engine/foundation/compression/ZCompressor.h"
#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/helpers/XmlReader.h"


namespace orvo::ScriptingObjects
{

SVGObject::SVGObject (ScriptEngineOwner* owner, const juce::String& base64Data)
    : ConstScriptingObject (owner, 0),
      pending (std::make_shared<Pending>())
{
    pending->object = this;

    auto text = decode (base64Data);

    if (text.isEmpty())
        return;

    juce::MessageManager::callAsync ([p = pending, text]
    {
        {
            const juce::ScopedLock sl (p->lock);

            if (p->object == nullptr)
                return;
        }

        auto parsed = parse (text);

        // The object may have gone while the text was parsed.
        const juce::ScopedLock sl (p->lock);

        if (p->object != nullptr && parsed != nullptr)
            p->object->drawable = std::move (parsed);
    });
}

SVGObject::~SVGObject()
{
    {
        const juce::ScopedLock sl (pending->lock);
        pending->object = nullptr;
    }

    // A drawable is a component: it goes on the message thread, where the scripts' objects
    // are often not released.
    if (drawable != nullptr && ! juce::MessageManager::existsAndIsCurrentThread()
        && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
    {
        std::shared_ptr<juce::Drawable> d (drawable.release());
        juce::MessageManager::callAsync ([d] {});
    }
}

juce::Identifier SVGObject::getObjectName() const
{
    static const juce::Identifier name ("SVG");
    return name;
}

SVGObject* SVGObject::fromVar (const juce::var& value) noexcept
{
    return dynamic_cast<SVGObject*> (value.getObject());
}

//==============================================================================
namespace SVGObjectHelpers
{
    /** JUCE's base64 form, "count.characters": JUCE allocates the count it reads, so a text
        claiming more bytes than its characters carry is read for the bytes they carry (as
        JUCE reads it, the rest of the claimed block would be zeros).
    */
    bool decodeBase64 (const juce::String& text, juce::MemoryBlock& result)
    {
        const auto dot = text.indexOfChar ('.');

        if (dot <= 0)
            return false;

        const auto characters = text.substring (dot + 1);
        const auto carried = (juce::int64) characters.length() * 6 / 8;
        juce::int64 claimed = 0;

        for (auto p = text.getCharPointer(); *p != '.'; ++p)
        {
            if (! juce::CharacterFunctions::isDigit (*p))
                return false;

            claimed = juce::jmin (claimed * 10 + (*p - '0'), carried + 1);
        }

        return result.fromBase64Encoding (juce::String (juce::jmin (claimed, carried)) + "." + characters);
    }
}

juce::String SVGObject::decode (const juce::String& base64Data)
{
    juce::MemoryBlock frame;

    if (! SVGObjectHelpers::decodeBase64 (base64Data, frame) || frame.isEmpty())
        return {};

    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (1, 19);
    juce::MemoryBlock bytes;

    if (compressor.expand (frame, bytes).failed() || bytes.isEmpty())
        return {};

    // Compressed strings carry their terminating null.
    auto size = bytes.getSize();

    if (static_cast<const char*> (bytes.getData())[size - 1] == 0)
        --size;

    // A script's data may hold any bytes: JUCE's strings take only whole UTF-8 sequences safely.
    if (size == 0 || ! Utf8Text::isValid (bytes.getData(), size))
        return {};

    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) size);
}

juce::String SVGObject::encode (const juce::String& svgText)
{
    zstd::ZCompressor<zstd::NoDictionaryProvider<>> compressor (0, 19);
    juce::MemoryBlock frame;

    if (compressor.compress (svgText, frame).failed())
        return {};

    return frame.toBase64Encoding();
}

//==============================================================================
void SVGObject::draw (juce::Graphics& g, juce::Rectangle<float> bounds, float opacity)
{
    if (drawable == nullptr)
        return;

    if (bounds != lastBounds)
    {
        drawable->setTransformToFit (bounds, juce::RectanglePlacement::centred);
        lastBounds = bounds;
    }

    // JUCE fits nothing into an empty area and would draw the image where it was last fitted.
    if (bounds.isEmpty())
        return;

    drawFitted (*drawable, g, opacity);
}

} // namespace orvo::ScriptingObjects
