/*
 * Checks how a component is shown modally inside a window, from the search for that window to the
 * component's deletion. A probe is given some component to start from, and the window found among
 * its parents takes the probe over, centres it and may put a backdrop behind it. The tests then
 * replace, reopen, resize, click away or destroy the probe and look at what is left in the window.
 * Probes are made with plain new because the window or destroy() deletes them.
 */
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/dialogs/QuasiModalComponent.h"
#include "tests/engine/main_controller/support/DialogsTestComponents.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
    using orvo::testing::QuasiModalProbe;
    using orvo::testing::TestModalWindow;

    // Looks at direct children only. Null means that the window has no backdrop, which several
    // tests expect after closing.
    ModalBaseWindow::DarkBackdrop* findBackdrop (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* b = dynamic_cast<ModalBaseWindow::DarkBackdrop*> (child))
                return b;

        return nullptr;
    }

    // Calls mouseDown() directly, so no real mouse or on-screen window is needed. Anything the
    // handler posts stays pending until the test runs the message loop.
    void clickOn (juce::Component& c)
    {
        const juce::Point<float> pos (1.0f, 1.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), pos, {}, 1.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &c, &c, now, pos, now, 1, false);
        c.mouseDown (e);
    }
}

TEST (ModalBaseWindow, ComponentWithoutWindowAmongItsParentsStaysUnshown)
{
    juce::Component plainParent;
    juce::Component child;
    plainParent.addAndMakeVisible (child);

    // No window is found here, so nothing takes the probe over and the test has to own it.
    auto probe = std::make_unique<QuasiModalProbe>();
    probe->setModalBaseWindowComponent (&child);

    EXPECT_FALSE (probe->isShownQuasiModal());
    EXPECT_EQ (probe->getParentComponent(), nullptr);
}

TEST (ModalBaseWindow, ShowsComponentCentredWithBackdropOnlyWhenAsked)
{
    struct Case { bool withBackdrop; int fadeInMs; };
    const Case cases[] = { { true, 0 }, { false, 0 }, { true, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("backdrop " + juce::String ((int) c.withBackdrop) + ", fade " + juce::String (c.fadeInMs));

        TestModalWindow window;
        juce::Component content;
        window.addAndMakeVisible (content);

        auto* probe = new QuasiModalProbe (c.withBackdrop);
        probe->setModalBaseWindowComponent (&content, c.fadeInMs);

        ASSERT_TRUE (window.isCurrentlyModal());
        EXPECT_EQ (window.getModalComponent(), probe);
        EXPECT_TRUE (probe->isShownQuasiModal());
        // The search started at content, but the probe becomes a child of the window itself,
        // beside content.
        EXPECT_EQ (probe->getParentComponent(), &window);
        EXPECT_EQ (probe->getBounds().getCentre(), window.getLocalBounds().getCentre());
        EXPECT_EQ (probe->getWidth(), 200);

        auto* backdrop = findBackdrop (window);
        EXPECT_EQ (backdrop != nullptr, c.withBackdrop);

        if (backdrop != nullptr)
        {
            EXPECT_EQ (backdrop->getBounds(), window.getLocalBounds());
            // JUCE paints children in index order, so the lower index puts the backdrop behind the
            // probe.
            EXPECT_LT (window.getIndexOfChildComponent (backdrop), window.getIndexOfChildComponent (probe));
        }

        // With a fade the probe may become visible only once the message loop runs; without one it
        // must be visible at once.
        if (c.fadeInMs != 0)
            EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([probe] { return probe->isVisible(); }));
        else
            EXPECT_TRUE (probe->isVisible());
    }
}

TEST (ModalBaseWindow, ShowingAnotherComponentDeletesTheFirstAndKeepsTheBackdrop)
{
    TestModalWindow window;

    auto* first = new QuasiModalProbe (true);
    // Taken before the probe can be deleted, since reading the flag through a dangling pointer
    // would be undefined.
    auto firstDeleted = first->deleted;
    first->setModalBaseWindowComponent (&window);
    auto* backdrop = findBackdrop (window);

    auto* second = new QuasiModalProbe (true);
    second->setModalBaseWindowComponent (&window);

    EXPECT_TRUE (*firstDeleted);
    EXPECT_EQ (window.getModalComponent(), second);
    // The same pointer shows that the backdrop was reused rather than built again for the second
    // probe.
    EXPECT_EQ (findBackdrop (window), backdrop);
}

TEST (ModalBaseWindow, OpeningTheShownComponentAgainKeepsItShown)
{
    TestModalWindow window;

    auto* dialog = new QuasiModalProbe (true);
    auto deleted = dialog->deleted;
    dialog->setModalBaseWindowComponent (&window);
    auto* backdrop = findBackdrop (window);

    // Setting the component that is already shown must not run the usual replacement, which would
    // delete the very dialog about to be shown.
    window.setModalComponent (dialog);

    ASSERT_FALSE (*deleted);
    EXPECT_EQ (window.getModalComponent(), dialog);
    EXPECT_EQ (dialog->getParentComponent(), &window);
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (findBackdrop (window), backdrop);

    window.clearModalComponent();
    EXPECT_TRUE (*deleted);
}

TEST (ModalBaseWindow, BackdropClickClosesAsynchronouslyOnlyWhenAllowed)
{
    for (const bool closeOnClick : { false, true })
    {
        SCOPED_TRACE (closeOnClick ? "close on click" : "keep on click");

        TestModalWindow window;
        auto* probe = new QuasiModalProbe (true, closeOnClick);
        auto deleted = probe->deleted;
        probe->setModalBaseWindowComponent (&window);

        auto* backdrop = findBackdrop (window);
        ASSERT_NE (backdrop, nullptr);
        clickOn (*backdrop);

        EXPECT_FALSE (*deleted) << "the click must not delete inside its own event";
        // Gives a posted close time to run. In the round that keeps the probe, it also shows that
        // no late close was pending.
        orvo::testing::runMessageLoopFor (50);

        EXPECT_EQ (*deleted, closeOnClick);
        EXPECT_EQ (window.isCurrentlyModal(), ! closeOnClick);
        EXPECT_EQ (findBackdrop (window) != nullptr, ! closeOnClick);
    }
}

TEST (ModalBaseWindow, ResizingKeepsComponentCentredAndBackdropCovering)
{
    TestModalWindow window;
    auto* probe = new QuasiModalProbe (true);
    probe->setModalBaseWindowComponent (&window);

    // The new centre is 900 / 2 = 450 and 700 / 2 = 350. The width stays at 200, so a resize moves
    // the probe without stretching it.
    window.setSize (900, 700);

    EXPECT_EQ (probe->getBounds().getCentre(), juce::Point<int> (450, 350));
    EXPECT_EQ (probe->getWidth(), 200);
    EXPECT_EQ (findBackdrop (window)->getBounds(), window.getLocalBounds());
}

TEST (ModalBaseWindow, DestroyOfQuasiModalComponentEmptiesTheWindow)
{
    TestModalWindow window;
    auto* probe = new QuasiModalProbe (true);
    auto deleted = probe->deleted;
    probe->setModalBaseWindowComponent (&window);

    probe->destroy();

    EXPECT_TRUE (*deleted);
    EXPECT_FALSE (window.isCurrentlyModal());
    EXPECT_EQ (findBackdrop (window), nullptr);
    // Counts all children, so neither the probe nor the backdrop may remain. No message loop runs
    // in between: destroy() has to finish its work before it returns.
    EXPECT_EQ (window.getNumChildComponents(), 0);
}

TEST (ModalBaseWindow, EditorOfAnInstrumentProcessorReachesItsController)
{
    struct Editor  : public juce::AudioProcessorEditor,
                     public ModalBaseWindow
    {
        explicit Editor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) {}
    };

    // A component that is no AudioProcessorEditor has no processor to ask, so the lookup ends in
    // null.
    struct Plain  : public juce::Component,
                    public ModalBaseWindow
    {
    };

    // Declared before the editor, which keeps a reference to it and therefore has to be destroyed
    // first.
    orvo::testing::TestInstrumentProcessor processor;
    Editor editor (processor);
    Plain plain;

    EXPECT_EQ (editor.getMainController(), static_cast<MainController*> (&processor));
    EXPECT_EQ (static_cast<const ModalBaseWindow&> (editor).getMainController(), static_cast<const MainController*> (&processor));
    EXPECT_EQ (plain.getMainController(), nullptr);
}

//==============================================================================
TEST (ModalBaseWindowOnScreen, ComponentOnTheDesktopDeletesItselfOnDestroy)
{
    auto* probe = new QuasiModalProbe (false);
    auto deleted = probe->deleted;

    probe->showOnDesktop();
    EXPECT_TRUE (probe->isOnDesktop());
    EXPECT_FALSE (probe->isShownQuasiModal());

    // No window owns the probe here, so destroy() must delete it directly instead of clearing a
    // window.
    probe->destroy();
    EXPECT_TRUE (*deleted);
}

TEST (ModalBaseWindowOnScreen, WindowWithShownComponentPaints)
{
    TestModalWindow window;
    window.addToDesktop (0);
    window.setVisible (true);

    auto* probe = new QuasiModalProbe (true);
    probe->setModalBaseWindowComponent (&window);
    orvo::testing::runMessageLoopFor (50);

    EXPECT_NE (window.getPeer(), nullptr);

    const auto snapshot = window.createComponentSnapshot (window.getLocalBounds());
    EXPECT_FALSE (orvo::testing::isUniform (snapshot));
    // The check above passes for any two differing pixels; this one ties the picture to a known
    // colour at a known place.
    EXPECT_EQ (snapshot.getPixelAt (300, 200), juce::Colours::orange);

    window.clearModalComponent();
}

} // namespace orvo
