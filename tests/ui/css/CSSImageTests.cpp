#include "ui/css/CSSImage.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

#include <filesystem>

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

    bool waitUntilLoaded (CSSImage& c)
    {
        for (int i = 0; i < 200 && c.isLoading(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return ! c.isLoading();
    }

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

TEST (CSSImage, AFailedLoadIsNotCachedSoALaterLoadOfTheURLIsRetried)
{
    ImageFiles files;
    auto file = files.folder.getChildFile ("late.png");
    juce::URL url (file);

    CSSImage c;
    c.setImage (url);
    ASSERT_TRUE (waitUntilLoaded (c));
    EXPECT_FALSE (c.getImage().isValid());

    files.writePng ("late.png", juce::Colours::yellow);
    c.setImage (url);
    EXPECT_TRUE (c.isLoading());
    ASSERT_TRUE (waitUntilLoaded (c));
    EXPECT_EQ (c.getImage().getPixelAt (0, 0), juce::Colours::yellow);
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
