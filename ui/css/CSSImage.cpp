#include "ui/css/CSSImage.h"

#include "ui/css/CSSRootComponent.h"

#include "engine/foundation/graphics/ImageLoading.h"

#include <atomic>

namespace orvo::simple_css
{

namespace
{
    std::atomic<int> numLoadsRunning { 0 };
}

int CSSImage::getNumLoadsRunning() noexcept
{
    return numLoadsRunning.load();
}

/** One load in flight: what its thread ("Load image") and its component share. The thread
    holds it until it ends, so the component can go away (or start another load) without
    waiting for it: a picture being decoded cannot be interrupted.
*/
struct CSSImage::LoadThread
{
    explicit LoadThread (const juce::URL& u) : url (u) {}

    static constexpr const char* threadName = "Load image";

    const juce::URL url;
    Cancellation cancellation;
};

//==============================================================================
void CSSImage::Cancellation::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;

    if (stream != nullptr)
        stream->cancel();
}

bool CSSImage::Cancellation::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}

//==============================================================================
namespace
{
    // The framework's URL comparison also compares the (empty) post data with a null pointer
    // given to memcmp; images are fetched with GET, so the address with its parameters decides.
    bool sameURL (const juce::URL& a, const juce::URL& b)
    {
        return a.toString (true) == b.toString (true);
    }
}

std::optional<juce::Image> CSSImage::Cache::get (const juce::URL& url) const
{
    for (auto& [u, i] : entries)
        if (sameURL (u, url))
            return i;

    return std::nullopt;
}

void CSSImage::Cache::add (const juce::URL& url, const juce::Image& image)
{
    for (auto& e : entries)
        if (sameURL (e.first, url))
            return;

    entries.emplace_back (url, image);
}

//==============================================================================
CSSImage::CSSImage() = default;

CSSImage::~CSSImage()
{
    cancelLoad();
}

void CSSImage::cancelLoad()
{
    if (loader != nullptr)
    {
        loader->cancellation.cancel();
        loader.reset();
    }
}

void CSSImage::setImage (const juce::URL& url)
{
    cancelLoad();

    // a URL that failed before is a hit as well: it shows nothing and is not fetched again
    if (auto cached = cache->get (url))
    {
        image = *cached;
        repaint();
        return;
    }

    auto load = std::make_shared<LoadThread> (url);
    loader = load;
    // Made here: the thread copies no weak reference of this component.
    const auto poster = asyncTarget.makePoster();

    // The thread deletes itself when it ends; only the message thread touches the component,
    // the cache and the loader.
    ++numLoadsRunning;

    const auto started = juce::Thread::launch (juce::Thread::Priority::normal, [load, poster]
    {
        struct Counted { ~Counted() { --numLoadsRunning; } } counted;
        juce::Thread::setCurrentThreadName (LoadThread::threadName);
        auto result = readImage (load->url, maxImageBytes, &load->cancellation);

        if (load->cancellation.isCancelled())
            return;

        poster.callAsync ([load, result] (CSSImage& c)
        {
            if (c.loader != load)
                return;

            c.cache->add (load->url, result);
            c.image = result;
            c.loader.reset();
            c.repaint();
        });
    });

    if (! started)
    {
        --numLoadsRunning;
        loader.reset();
    }
}

void CSSImage::setImage (const juce::Image& newImage)
{
    cancelLoad();
    image = newImage;
    repaint();
}

void CSSImage::paint (juce::Graphics& g)
{
    auto* root = CSSRootComponent::findInParents (this);

    if (root == nullptr)
        return;

    if (auto sheet = root->css.getForComponent (this))
    {
        Renderer r (this, root->stateWatcher);
        root->stateWatcher.checkChanges (r.getTarget(), sheet, r.getPseudoClassState());
        r.drawImage (g, image, getLocalBounds().toFloat(), sheet, true);
    }
}

juce::Image CSSImage::readImage (const juce::URL& url, juce::int64 byteLimit, Cancellation* cancellation)
{
    std::unique_ptr<juce::InputStream> stream;

    if (url.isLocalFile())
    {
        stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
    }
    else
    {
        // Built here rather than by the URL, so that a cancellation can reach it while it
        // connects as well as while it reads.
        auto web = std::make_unique<juce::WebInputStream> (url, false);
        web->withConnectionTimeout (500).withNumRedirectsToFollow (5);

        if (cancellation != nullptr)
        {
            const juce::ScopedLock sl (cancellation->lock);

            if (cancellation->cancelled)
                return {};

            cancellation->stream = web.get();
        }

        stream = std::move (web);
    }

    // The stream is taken back from the cancellation before it is deleted, however the read ends.
    const juce::ScopeGuard unpublish { [cancellation]
    {
        if (cancellation != nullptr)
        {
            const juce::ScopedLock sl (cancellation->lock);
            cancellation->stream = nullptr;
        }
    } };

    if (auto* web = dynamic_cast<juce::WebInputStream*> (stream.get()); web != nullptr && ! web->connect (nullptr))
        return {};

    if (stream == nullptr)
        return {};

    if (auto total = stream->getTotalLength(); total > byteLimit)
        return {};

    juce::MemoryBlock data;
    char buffer[16384];

    for (;;)
    {
        if (cancellation != nullptr && cancellation->isCancelled())
            return {};

        auto n = stream->read (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        if ((juce::int64) data.getSize() + n > byteLimit)
            return {};

        data.append (buffer, (size_t) n);
    }

    if (cancellation != nullptr && cancellation->isCancelled())
        return {};

    return ImageLoading::loadFrom (data.getData(), data.getSize());
}

} // namespace orvo::simple_css
