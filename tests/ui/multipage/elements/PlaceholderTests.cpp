/*
 * Checks which component a Placeholder element ends up showing. A ContentType registered with the
 * dialog yields the host's own component, whose checkGlobalState result the element's check passes
 * on. An unregistered one yields a DummyContent, which draws a note until the state's
 * placeholderContentCreator returns a component for it. The last test covers Type, which puts its
 * Type value into the state under its ID and fails its check without one.
 */
#include "ui/multipage/elements/Placeholder.h"

#include "ui/multipage/PropertyIds.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::TaskFixture;

namespace
{
    /** A host content that refuses the page until it is told otherwise. */
    struct HostContent  : public juce::Component,
                          public PlaceholderContentBase
    {
        using PlaceholderContentBase::PlaceholderContentBase;

        void postInit() override   { ++initialised; }
        juce::Result checkGlobalState (const juce::var&) override   { return ok ? juce::Result::ok() : juce::Result::fail ("not yet"); }

        int initialised = 0;
        bool ok = false;
    };

    bool anyPixel (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }
}

TEST (Placeholder, ShowsTheHostsContentAndForwardsItsCheck)
{
    TaskFixture f;
    f.dialog.contentTypes.add ({ "Foo", [] (Dialog& d, const juce::var& description) -> juce::Component*
    {
        return new HostContent (d, description);
    } });

    auto& p = f.make<Placeholder<DummyContent>> (R"({"Type": "Placeholder", "ContentType": "Foo"})");
    auto* host = dynamic_cast<HostContent*> (&p.getContent());
    ASSERT_NE (host, nullptr);
    // TaskFixture::make has already run postInit on the element, so by now the content must have
    // been initialised through it, once and not twice.
    EXPECT_EQ (host->initialised, 1);
    EXPECT_EQ (p.check (f.state->getGlobalState()).getErrorMessage(), "not yet");

    host->ok = true;
    EXPECT_TRUE (p.check (f.state->getGlobalState()).wasOk());
}

TEST (Placeholder, WithoutContentShowsANoteOrTheStatesComponent)
{
    TaskFixture f;
    auto& note = f.make<Placeholder<DummyContent>> (R"({"Type": "Placeholder", "ContentType": "Bar"})");
    auto* dummy = dynamic_cast<DummyContent*> (&note.getContent());
    ASSERT_NE (dummy, nullptr);
    EXPECT_EQ (dummy->getOwnedComponent(), nullptr);

    dummy->setSize (200, 32);
    juce::Image image (juce::Image::ARGB, 200, 32, true);
    juce::Graphics g (image);
    dummy->paintEntireComponent (g, false);
    EXPECT_GT (image.getPixelAt (0, 16).getAlpha(), image.getPixelAt (1, 16).getAlpha());   // the frame
    EXPECT_GT (image.getPixelAt (5, 5).getAlpha(), 0);                                       // the light fill

    f.state->placeholderContentCreator = [] (const juce::String& type) -> juce::Component*
    {
        return type == "Bar" ? new juce::Label ({}, "host") : nullptr;
    };

    // The creator was set after make had run postInit, so it is run again by hand to let the dummy
    // ask the state once more.
    dummy->postInit();
    ASSERT_NE (dummy->getOwnedComponent(), nullptr);
    EXPECT_EQ (dummy->getOwnedComponent()->getBounds(), dummy->getLocalBounds());

    juce::Image after (juce::Image::ARGB, 200, 32, true);
    juce::Graphics g2 (after);
    // Calls paint alone, which leaves out child components: the label's text cannot count, and the
    // image stays blank only if the dummy itself no longer draws its frame and fill.
    dummy->paint (g2);
    EXPECT_FALSE (anyPixel (after));
    f.state->placeholderContentCreator = nullptr;
}

TEST (TypeElement, NeedsAType)
{
    TaskFixture f;
    // Constructed directly instead of with make, so no postInit runs and the element is not placed
    // in the dialog.
    Type named (f.dialog, 300, juce::JSON::parse (R"({"Type": "Button", "ID": "t"})"));
    EXPECT_TRUE (named.check (f.state->getGlobalState()).wasOk());
    EXPECT_EQ (f.global ("t").toString(), "Button");

    Type unnamed (f.dialog, 300, juce::JSON::parse (R"({"ID": "u"})"));
    EXPECT_EQ (unnamed.check (f.state->getGlobalState()).getErrorMessage(), "Must define Type property");
}

} // namespace orvo::multipage::factory
