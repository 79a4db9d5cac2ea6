#pragma once

#include "engine/foundation/notification/AsyncCallTarget.h"
#include "ui/css/Renderer.h"

#include <optional>

namespace orvo::simple_css
{

/** A component that shows an image by the renderer's image rules ("object-fit" and the box
    properties). Images named by URL are loaded on a background thread and kept in a cache
    that every image component of the process shares.
*/
class CSSImage  : public juce::Component
{
public:
    /** The images loaded so far, by URL. A failed load is kept as a null image, so that a URL
        that gives no image is not fetched again while the cache lives.
    */
    struct Cache
    {
        /** The stored image (null for a failed load), or nothing when the URL was never loaded. */
        std::optional<juce::Image> get (const juce::URL& url) const;

        /** Appends the pair unless the URL is stored already. */
        void add (const juce::URL& url, const juce::Image& image);

        int getNumEntries() const noexcept   { return (int) entries.size(); }

        std::vector<std::pair<juce::URL, juce::Image>> entries;
    };

    /** The one cache of the process; it lives while any holder does. */
    using SharedCache = juce::SharedResourcePointer<Cache>;

    /** Reads no more than this many bytes of an image: a URL is outside input, and an image
        larger than this is refused rather than read into memory.
    */
    static constexpr juce::int64 maxImageBytes = 32 * 1024 * 1024;

    CSSImage();
    ~CSSImage() override;

    /** Shows the cached image of the URL at once, else starts loading it (replacing a load
        that still runs).
    */
    void setImage (const juce::URL& url);

    /** Shows the image, ending a load that still runs so that it cannot replace it later. */
    void setImage (const juce::Image& newImage);

    const juce::Image& getImage() const noexcept   { return image; }
    bool isLoading() const noexcept                { return loader != nullptr; }

    void paint (juce::Graphics& g) override;

    /** Lets another thread abort a read that waits on the network (a server that stalls or
        sends a trickle), instead of waiting for it.
    */
    class Cancellation
    {
    public:
        /** Ends a running read at once and makes any later read with this object give nothing. */
        void cancel();

        bool isCancelled() const;

    private:
        friend class CSSImage;

        juce::CriticalSection lock;
        juce::WebInputStream* stream = nullptr;
        bool cancelled = false;
    };

    /** The image of the bytes a URL gives, or an invalid one when it cannot be opened, holds
        more than the limit, is no picture or the read is cancelled. Blocks; the loading
        thread runs it.
    */
    static juce::Image readImage (const juce::URL& url, juce::int64 byteLimit = maxImageBytes,
                                  Cancellation* cancellation = nullptr);

    /** How many loading threads are still running, those whose component went included: a
        load cancelled while its server stalls ends only when the read gives up.
    */
    static int getNumLoadsRunning() noexcept;

private:
    struct LoadThread;

    /** Ends the running load, if any, without waiting for its thread: a picture being decoded
        cannot be interrupted, and its thread finishes on its own and drops the result.
    */
    void cancelLoad();

    juce::Image image;
    SharedCache cache;
    std::shared_ptr<LoadThread> loader;

    // The loading thread posts its image back through it.
    orvo::AsyncCallTarget<CSSImage> asyncTarget { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CSSImage)
};

} // namespace orvo::simple_css
