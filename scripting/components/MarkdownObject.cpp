/*
 * Turns the text, style, bounds and image entries a script gives into the state of one markdown
 * draw action. Script data that needs converting is converted before the action's lock is taken,
 * and the renderer is then changed under that lock. Setting the bounds also lays the text out to
 * answer its height, which takes the message manager's lock first and the action's lock second.
 * Images come from a provider that builds its entries once from the script's array and finds them
 * by link address when asked.
 */
#include "scripting/components/MarkdownObject.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PooledFileReference.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/PathObject.h"

#include <algorithm>
#include <cmath>

namespace orvo::ScriptingObjects
{

namespace MarkdownObjectHelpers
{
    constexpr float styleFontHeight = 14.0f;
    constexpr juce::uint32 defaultPathColour = 0xff888888;

    // Limits position and size alike, each number by itself, before the rectangle is stored and
    // its width used for the layout.
    juce::Rectangle<float> limitedArea (juce::Rectangle<float> r)
    {
        const auto l = [] (float v) { return PathObject::limitCoordinate (v); };
        return { l (r.getX()), l (r.getY()), l (r.getWidth()), l (r.getHeight()) };
    }
} // namespace MarkdownObjectHelpers


//==============================================================================
struct MarkdownObject::ScriptedImageProvider::PathEntry  : public Entry
{
    juce::Image createImage (float width) const override
    {
        // The image is a square whose side is the rounded width within the limits: 300.4 gives 300
        // and 5000 gives 2048.
        const auto size = juce::roundToInt (juce::jlimit (0.0f, maxImageSize, width));

        // JUCE does not allow images without size, so a width that rounds to 0, such as 0.4, gives
        // a null image before one is made.
        if (size <= 0)
            return {};

        // The last argument clears the pixels, so whatever the path does not cover stays
        // transparent.
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        g.setColour (colour);

        // A path of almost no extent (sides far below a pixel's float range) would scale by an
        // infinite factor, whose NaN and infinite bounds overflow the renderer's integer
        // rectangles: it draws nothing.
        const auto fit = path.getTransformToScaleToFit (0.0f, 0.0f, (float) size, (float) size, true);
        const float factors[] = { fit.mat00, fit.mat01, fit.mat02, fit.mat10, fit.mat11, fit.mat12 };

        // If one of the six factors is not finite, the fill is skipped and the cleared image is
        // returned, which is transparent but still valid.
        if (std::all_of (std::begin (factors), std::end (factors), [] (float f) { return std::isfinite (f); }))
            g.fillPath (path, fit);

        return image;
    }

    juce::Path path;
    juce::Colour colour;
};

struct MarkdownObject::ScriptedImageProvider::ImageEntry  : public Entry
{
    // The width is ignored: a pooled image keeps its own size, and getImage fits it afterwards.
    juce::Image createImage (float) const override
    {
        // The image is left unset when the constructor had no controller, or an empty or invalid
        // reference.
        if (auto* img = image.getData())
            return *img;

        return {};
    }

    PooledImage image;
};

// The raw script value is kept beside the entries built from it, because clone builds its new
// provider from that value.
MarkdownObject::ScriptedImageProvider::ScriptedImageProvider (MainController* mc, MarkdownParser* parser, const juce::var& entryData)
    : ImageProvider (parser),
      mainController (mc),
      data (entryData)
{
    auto* list = data.getArray();

    if (list == nullptr)
        return;

    for (const auto& element : *list)
    {
        auto* object = element.getDynamicObject();

        // An element that is no object is skipped, so there can be fewer entries than array
        // elements.
        if (object == nullptr)
            continue;

        std::unique_ptr<Entry> entry;

        // Only the exact text "Path" makes a path entry. Any other type, or a missing one, is read
        // as an image reference.
        if (object->getProperty ("Type").toString() == "Path")
        {
            auto pathEntry = std::make_unique<PathEntry>();

            // Read as the Path object reads its stored data.
            juce::ReferenceCountedObjectPtr<PathObject> reader (new PathObject (nullptr));
            // The temporary object exists only to read the data; its path is copied into the entry
            // before the object is released.
            reader->loadFromData (object->getProperty ("Data"));
            pathEntry->path = reader->getPath();

            // The test is for presence, not value, so a colour given as 0 is still converted and
            // not replaced by the default.
            pathEntry->colour = juce::Colour (object->hasProperty ("Colour") ? ScriptValueConversion::toColour (object->getProperty ("Colour"))
                                                                              : MarkdownObjectHelpers::defaultPathColour);
            entry = std::move (pathEntry);
        }
        else
        {
            auto imageEntry = std::make_unique<ImageEntry>();
            const auto reference = object->getProperty ("Reference").toString();

            // Without a controller or a reference the entry still joins the list, holding its
            // address but no image.
            if (mainController != nullptr && reference.isNotEmpty())
            {
                auto& handler = mainController->getExpansionHandler();

                // While an expansion is current, both the reference and the pool come from it.
                // Otherwise the controller resolves the reference and the handler picks the pool
                // that belongs to it.
                if (auto* e = handler.getCurrentExpansion())
                {
                    const PooledFileReference ref (e, reference, FileHandlerBase::Images);

                    if (ref.isValid())
                        imageEntry->image = e->getPoolCollection().getImagePool().loadFromReference (ref, ImagePool::LoadAndCacheWeak);
                }
                else
                {
                    const PooledFileReference ref (mainController, reference, FileHandlerBase::Images);

                    if (ref.isValid())
                        imageEntry->image = handler.getPoolCollectionForReference (reference).getImagePool()
                                                   .loadFromReference (ref, ImagePool::LoadAndCacheWeak);
                }
            }

            entry = std::move (imageEntry);
        }

        entry->link = MarkdownLink::createWithoutRoot (object->getProperty ("URL").toString());
        // The owned array takes over the entry and deletes it with the provider.
        entries.add (entry.release());
    }
}

MarkdownObject::ScriptedImageProvider::~ScriptedImageProvider() = default;

juce::Image MarkdownObject::ScriptedImageProvider::getImage (const MarkdownLink& link, float width)
{
    // Both sides are compared as text in the same format, anchor included, so links that differ
    // only in the anchor do not match.
    const auto address = link.toString (MarkdownLink::Format::UrlWithAnchor);

    for (auto* entry : entries)
    {
        if (entry->link.toString (MarkdownLink::Format::UrlWithAnchor) != address)
            continue;

        // A copy, because the link itself may change the width. The entry and the resize must both
        // use the changed value.
        auto w = width;
        updateWidthFromURL (link, w);

        auto image = resizeImageToFit (entry->createImage (w), w);

        // An entry without a valid image does not end the search, so a later entry of the same
        // address can stand in for it.
        if (image.isValid())
            return image;
    }

    return {};
}

MarkdownParser::ImageProvider* MarkdownObject::ScriptedImageProvider::clone (MarkdownParser* newParser) const
{
    // The entries are built anew for the other parser, so the two providers share none of them.
    // The caller receives a bare pointer and has to take ownership.
    return new ScriptedImageProvider (mainController, newParser, data);
}

juce::Identifier MarkdownObject::ScriptedImageProvider::getId() const
{
    static const juce::Identifier id ("ScriptedImageProvider");
    return id;
}

//==============================================================================
MarkdownObject::MarkdownObject (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, 0)
{
    // Measured with the controller's fonts, so that its registered typefaces keep their metrics.
    juce::WeakReference<ScriptEngineOwner> weakOwner (owner);

    // The action is reference counted and handed out by getDrawAction, so it can outlive the
    // script engine's owner. The weak reference lets the measuring function notice that and fall
    // back to the font's own width.
    markdownAction = new DrawActions::MarkdownAction ([weakOwner] (const juce::Font& f, const juce::String& text)
    {
        if (auto* o = weakOwner.get())
            if (auto* mc = o->getMainControllerForScripts())
                return mc->getStringWidthForFont (text, f.getTypefaceName(), f.getHeight(), f.getExtraKerningFactor());

        return f.getStringWidthFloat (text);
    });

    using V = juce::var;

    addFunction1 ("setText", [] (ApiClass* a, V text) -> V
    {
        static_cast<MarkdownObject*> (a)->setText (text.toString());
        return {};
    });

    addFunction1 ("setStyleData", [] (ApiClass* a, V style) -> V
    {
        static_cast<MarkdownObject*> (a)->setStyleData (style);
        return {};
    });

    addFunction1 ("setTextBounds", [] (ApiClass* a, V area) -> V   { return static_cast<MarkdownObject*> (a)->setTextBounds (area); });
    addFunction0 ("getStyleData", [] (ApiClass* a) -> V            { return static_cast<MarkdownObject*> (a)->getStyleData(); });

    addFunction1 ("setImageProvider", [] (ApiClass* a, V entries) -> V
    {
        static_cast<MarkdownObject*> (a)->setImageProvider (entries);
        return {};
    });
}

MarkdownObject::~MarkdownObject() = default;

juce::Identifier MarkdownObject::getObjectName() const
{
    static const juce::Identifier id ("MarkdownRenderer");
    return id;
}

MarkdownObject* MarkdownObject::fromVar (const juce::var& value) noexcept
{
    return dynamic_cast<MarkdownObject*> (value.getObject());
}

// Can answer null, so callers must be ready to work without a controller.
MainController* MarkdownObject::getMainController() const
{
    if (auto* owner = getScriptProcessor())
        return owner->getMainControllerForScripts();

    return nullptr;
}

juce::Rectangle<float> MarkdownObject::getTextBounds() const
{
    // The rectangle is four separate floats: without the lock a reader could get some from the old
    // bounds and some from the new.
    const juce::ScopedLock sl (markdownAction->lock);
    return markdownAction->textBounds;
}

//==============================================================================
void MarkdownObject::setText (const juce::String& markdownText)
{
    const juce::ScopedLock sl (markdownAction->lock);
    markdownAction->renderer.setNewText (markdownText);
}

float MarkdownObject::setTextBounds (const juce::var& area)
{
    // The failure text is kept, not shown: the drawing call reports missing bounds itself.
    lastBoundsResult = juce::Result::ok();
    const auto bounds = MarkdownObjectHelpers::limitedArea (ScriptValueConversion::toRectangle (area, &lastBoundsResult));

    // The layout loads glyphs into the typefaces the message thread paints with (and into the
    // shared fallback typeface): it runs with the message manager locked, taken before the
    // action's lock, which the message thread takes to draw. The lock gives up where waiting
    // could hang both threads (see LockHelpers::ScopedMessageManagerLock); then the bounds are
    // kept and the height of the last layout answered.
    const LockHelpers::ScopedMessageManagerLock mml (getMainController());

    const juce::ScopedLock sl (markdownAction->lock);
    markdownAction->textBounds = bounds;

    // Only the width takes part in the layout. The stored height starts at 0, so 0 is answered
    // until a first layout has run.
    if (mml.lockWasGained())
        lastHeight = markdownAction->renderer.getHeightForWidth (bounds.getWidth());

    return lastHeight;
}

void MarkdownObject::setStyleData (const juce::var& styleData)
{
    auto* mc = getMainController();

    // The style starts from its defaults, not from the renderer's current style, so nothing set by
    // an earlier call carries over. It is filled before the lock is taken, which keeps font
    // creation from holding up the drawing.
    MarkdownStyleData style;
    style.fromDynamicObject (styleData, [mc] (const juce::String& name)
    {
        if (mc != nullptr)
            return mc->createFontByName (name, MarkdownObjectHelpers::styleFontHeight);

        return juce::Font (name, MarkdownObjectHelpers::styleFontHeight, juce::Font::plain);
    });

    const juce::ScopedLock sl (markdownAction->lock);
    markdownAction->renderer.setStyleData (style);
}

juce::var MarkdownObject::getStyleData() const
{
    const juce::ScopedLock sl (markdownAction->lock);
    return markdownAction->renderer.getStyleData().toDynamicObject();
}

void MarkdownObject::setImageProvider (const juce::var& entries)
{
    // Built before the lock is taken, because its constructor may load images and the drawing
    // would have to wait for them. Until then only the renderer's address is used.
    auto* provider = new ScriptedImageProvider (getMainController(), &markdownAction->renderer, entries);

    const juce::ScopedLock sl (markdownAction->lock);
    markdownAction->renderer.clearImageProviders();
    markdownAction->renderer.clearLinkResolvers();
    // The provider is neither kept nor deleted here; the renderer takes it over.
    markdownAction->renderer.setImageProvider (provider);
}

} // namespace orvo::ScriptingObjects
