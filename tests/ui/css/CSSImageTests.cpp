#include "ui/css/CSSImage.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>

using namespace orvo::simple_css;

namespace
{
    struct ImageFiles
    {
        ImageFiles()
        {
            folder.createDirectory();
        }

        ~ImageFiles()
        {
            folder.deleteRecursively();
        }

        juce::File writePng (const juce::String& name, juce::Colour c, juce::int64 padTo = 0)
        {
            juce::Image image (juce::Image::ARGB, 4, 2, true);
            image.clear (image.getBounds(), c);

            auto f = folder.getChildFile (name);
            {
                juce::FileOutputStream out (f);
                juce::PNGImageFormat().writeImageToStream (image, out);
            }

            if (padTo > 0)
                std::filesystem::resize_file (f.getFullPathName().toStdString(), (std::uintmax_t) padTo);

            return f;
        }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("css-image-tests-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())) };
    };

    // Up to 30 s: decoding the large picture under ThreadSanitizer on a busy machine takes
    // seconds; a load that works ends the wait at once.
    bool waitUntilLoaded (CSSImage& c)
    {
        for (int i = 0; i < 3000 && c.isLoading(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return ! c.isLoading();
    }

    /** A one-connection-at-a-time HTTP server on the loopback interface, for loads whose
        length is unknown, whose server stalls, or that never end.
    */
    struct LocalServer  : private juce::Thread
    {
        enum class Mode { stallAfterHeader, trickle, endlessWithoutLength, pictureThenHoldOpen };

        explicit LocalServer (Mode m, juce::MemoryBlock picture = {})
            : juce::Thread ("Test server"), mode (m), body (std::move (picture))
        {
            std::signal (SIGPIPE, SIG_IGN);   // a client that goes away must not end the test program
            listener.createListener (0, "127.0.0.1");
            startThread();
        }

        ~LocalServer() override
        {
            signalThreadShouldExit();
            listener.close();
            stopThread (4000);
        }

        juce::URL getURL (const juce::String& path = "/a.png") const
        {
            return juce::URL ("http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path);
        }

        std::atomic<int> numConnections { 0 };

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

                if (client == nullptr)
                    return;

                ++numConnections;
                serve (*client);
            }
        }

        void serve (juce::StreamingSocket& client)
        {
            char request[4096];
            client.read (request, 1, false);
            client.waitUntilReady (true, 100);
            client.read (request, (int) sizeof (request) - 1, false);

            juce::String header ("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n");

            if (mode == Mode::pictureThenHoldOpen)
                header << "Content-Length: " << (int) body.getSize() << "\r\n";

            header << "\r\n";
            client.write (header.toRawUTF8(), (int) header.getNumBytesAsUTF8());

            if (mode == Mode::endlessWithoutLength)
            {
                char chunk[8192] = {};

                while (! threadShouldExit() && client.write (chunk, (int) sizeof (chunk)) > 0)
                {}

                return;
            }

            if (mode == Mode::pictureThenHoldOpen)
                client.write (body.getData(), (int) body.getSize());

            // A byte every few milliseconds: fast enough for the network layer's low-speed
            // cut-off never to end the transfer.
            while (mode == Mode::trickle && ! threadShouldExit() && client.write ("x", 1) == 1)
                juce::Thread::sleep (4);

            // Holds the connection open, sending nothing more, until the test ends or the
            // client goes away.
            while (! threadShouldExit())
            {
                if (client.waitUntilReady (true, 20) == 1)
                {
                    char c;

                    if (client.read (&c, 1, false) <= 0)
                        return;
                }
            }
        }

        Mode mode;
        juce::MemoryBlock body;
        juce::StreamingSocket listener;
    };

    juce::MemoryBlock pngBytes (juce::Colour c)
    {
        juce::Image image (juce::Image::ARGB, 4, 2, true);
        image.clear (image.getBounds(), c);
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    }

    /** Runs the read on a thread of its own, so that a read that never ends fails the test
        instead of hanging it.
    */
    struct TimedRead
    {
        TimedRead (const juce::URL& url, juce::int64 limit)
            : future (std::async (std::launch::async, [url, limit] { return CSSImage::readImage (url, limit); }))
        {
        }

        bool finishedWithin (int ms)   { return future.wait_for (std::chrono::milliseconds (ms)) == std::future_status::ready; }

        std::future<juce::Image> future;
    };

    struct ImageRoot  : public juce::Component, public CSSRootComponent {};
}

TEST (CSSImage, ASecondImageOfTheSameURLTakesTheCachedOneWithoutALoad)
{
    ImageFiles files;
    juce::URL url (files.writePng ("a.png", juce::Colours::red));

    CSSImage first, second;
    first.setImage (url);
    ASSERT_TRUE (waitUntilLoaded (first));
    EXPECT_EQ (first.getImage().getWidth(), 4);

    second.setImage (url);
    EXPECT_FALSE (second.isLoading());
    EXPECT_EQ (second.getImage().getPixelAt (0, 0), juce::Colours::red);
}

TEST (CSSImage, ANewURLReplacesARunningLoadAndOnlyTheNewerImageArrives)
{
    ImageFiles files;
    CSSImage c;
    c.setImage (juce::URL (files.writePng ("older.png", juce::Colours::blue)));
    c.setImage (juce::URL (files.writePng ("newer.png", juce::Colours::green)));

    ASSERT_TRUE (waitUntilLoaded (c));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (c.getImage().getPixelAt (0, 0), juce::Colours::green);
}

// A URL that gave no image is not fetched again while the cache lives, by this component or
// another: even once the file has appeared, both show nothing and start no load.
TEST (CSSImage, AFailedURLIsCachedSoLaterImagesOfItStartNoLoad)
{
    ImageFiles files;
    auto file = files.folder.getChildFile ("late.png");
    file.replaceWithText ("no image format reads this");
    juce::URL url (file);

    CSSImage c;
    c.setImage (url);
    ASSERT_TRUE (waitUntilLoaded (c));
    EXPECT_FALSE (c.getImage().isValid());

    files.writePng ("late.png", juce::Colours::yellow);

    CSSImage other;
    other.setImage (juce::Image (juce::Image::ARGB, 2, 2, true));

    for (auto* target : { &c, &other })
    {
        target->setImage (url);
        EXPECT_FALSE (target->isLoading());
        EXPECT_FALSE (target->getImage().isValid()) << "the failed result replaces what was shown";
    }
}

TEST (CSSImage, AnImageLargerThanTheLimitIsRefusedUnread)
{
    ImageFiles files;
    auto small = files.writePng ("small.png", juce::Colours::red, 4096);          // trailing bytes after the picture
    auto large = files.writePng ("large.png", juce::Colours::red, CSSImage::maxImageBytes + 1);

    EXPECT_TRUE (CSSImage::readImage (juce::URL (small)).isValid());
    EXPECT_FALSE (CSSImage::readImage (juce::URL (large)).isValid());
    EXPECT_FALSE (CSSImage::readImage (juce::URL (small), 100).isValid());
}

TEST (CSSImage, PaintsItsImageByTheSheetsObjectFit)
{
    ImageRoot root;
    Parser p ("img { object-fit: contain; }");
    p.parse();
    root.css = p.getCSSValues();
    root.setSize (200, 200);

    CSSImage c;
    ComponentStyleProperties::setCustomType (c, Selector (juce::String ("img")));
    root.addAndMakeVisible (c);
    c.setBounds (0, 0, 200, 200);

    juce::Image picture (juce::Image::ARGB, 100, 50, true);
    picture.clear (picture.getBounds(), juce::Colours::green);
    c.setImage (picture);

    auto shot = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (100, 40).getAlpha(), 0);
    EXPECT_EQ (shot.getPixelAt (100, 100), juce::Colours::green);
    EXPECT_TRUE (CSSRootComponent::findInParents (&root) == &root);
}

TEST (CSSImageConcurrency, AComponentDeletedWhileItsImageLoadsStopsTheLoadSafely)
{
    ImageFiles files;
    auto file = files.writePng ("big.png", juce::Colours::red, 4 * 1024 * 1024);   // a read that takes a while

    for (int i = 0; i < 8; ++i)
    {
        auto c = std::make_unique<CSSImage>();
        c->setImage (juce::URL (file));
        juce::Thread::sleep (i);
        c.reset();
    }

    // Nothing may arrive for the deleted ones; a new component still loads the picture.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    CSSImage last;
    last.setImage (juce::URL (file));
    ASSERT_TRUE (waitUntilLoaded (last));
    EXPECT_EQ (last.getImage().getPixelAt (0, 0), juce::Colours::red);
}

TEST (CSSImage, AStreamWithoutALengthIsCutOffAtTheLimitInsideTheReadLoop)
{
    // A file that reports no length and never ends, and a server that sends no length.
    auto zeros = CSSImage::readImage (juce::URL (juce::File ("/dev/zero")), 256 * 1024);
    EXPECT_FALSE (zeros.isValid());

    LocalServer server (LocalServer::Mode::endlessWithoutLength);
    TimedRead read (server.getURL(), 256 * 1024);
    ASSERT_TRUE (read.finishedWithin (5000));
    EXPECT_FALSE (read.future.get().isValid());
}

TEST (CSSImage, APictureFromAServerThatHoldsTheConnectionOpenArrives)
{
    LocalServer server (LocalServer::Mode::pictureThenHoldOpen, pngBytes (juce::Colours::red));
    TimedRead read (server.getURL(), CSSImage::maxImageBytes);
    ASSERT_TRUE (read.finishedWithin (1500));
    EXPECT_EQ (read.future.get().getPixelAt (0, 0), juce::Colours::red);
}

TEST (CSSImage, AServerThatStallsAfterItsHeaderEndsTheLoadWithoutAnImage)
{
    LocalServer server (LocalServer::Mode::stallAfterHeader);
    TimedRead read (server.getURL(), CSSImage::maxImageBytes);
    ASSERT_TRUE (read.finishedWithin (5000));
    EXPECT_FALSE (read.future.get().isValid());
}

TEST (CSSImage, MalformedImageBytesGiveNoImage)
{
    ImageFiles files;
    auto good = pngBytes (juce::Colours::red);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2), flipped (good);
    static_cast<char*> (flipped.getData())[flipped.getSize() - 20] ^= 0x5a;

    const Case cases[] = { { "truncated.png", truncated }, { "flipped.png", flipped },
                           { "text.png", juce::MemoryBlock ("not a picture", 13) } };

    for (auto& c : cases)
    {
        auto f = files.folder.getChildFile (c.name);
        f.replaceWithData (c.bytes.getData(), c.bytes.getSize());
        EXPECT_FALSE (CSSImage::readImage (juce::URL (f)).isValid()) << c.name;
    }
}

TEST (CSSImage, AnImageSetDirectlyIsNotReplacedByAnOlderLoad)
{
    LocalServer server (LocalServer::Mode::pictureThenHoldOpen, pngBytes (juce::Colours::red));

    juce::Image picture (juce::Image::ARGB, 3, 3, true);
    picture.clear (picture.getBounds(), juce::Colours::blue);

    CSSImage c;
    c.setImage (server.getURL ("/direct.png"));
    c.setImage (picture);

    for (int i = 0; i < 100; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_FALSE (c.isLoading());
    EXPECT_EQ (c.getImage().getPixelAt (0, 0), juce::Colours::blue);
}

TEST (CSSImageConcurrency, DeletingAComponentWhoseServerStallsOrTricklesReturnsPromptly)
{
    for (auto mode : { LocalServer::Mode::stallAfterHeader, LocalServer::Mode::trickle })
    {
        LocalServer server (mode);

        for (int i = 0; i < 3; ++i)
        {
            auto c = std::make_unique<CSSImage>();
            c->setImage (server.getURL ("/slow" + juce::String (i) + ".png"));
            juce::Thread::sleep (100 + 100 * i);

            const auto start = juce::Time::getMillisecondCounterHiRes();
            c.reset();
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 400.0) << (int) mode << " " << i;
        }
    }

    // The servers are gone, so the orphaned reads give up; they must end before the test
    // does (a thread left running at exit meets the network library's torn-down statics).
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([] { return CSSImage::getNumLoadsRunning() == 0; }, 60000));
}

TEST (CSSImageConcurrency, DeletingAComponentWhileItDecodesALargePictureReturnsPromptly)
{
    // A decode cannot be interrupted; the largest picture taken (8192 a side) decoded for
    // 2.3 s in the debug build, past the two seconds after which a waited-for thread is killed.
    ImageFiles files;
    juce::Image big (juce::Image::ARGB, 4096, 4096, true);
    big.clear (big.getBounds(), juce::Colours::green.withAlpha (0.5f));
    auto f = files.folder.getChildFile ("large.png");
    {
        juce::FileOutputStream out (f);
        juce::PNGImageFormat().writeImageToStream (big, out);
    }
    big = {};

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (CSSImage::readImage (juce::URL (f)).isValid());
    const auto decodeMs = juce::Time::getMillisecondCounterHiRes() - t0;

    auto c = std::make_unique<CSSImage>();
    c->setImage (juce::URL (f));
    juce::Thread::sleep (50);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    c.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, juce::jmin (300.0, decodeMs / 2.0))
        << "a whole decode takes " << decodeMs << " ms";

    // The orphaned decode finishes on its own; nothing of it may arrive anywhere.
    juce::Thread::sleep ((int) decodeMs + 500);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
