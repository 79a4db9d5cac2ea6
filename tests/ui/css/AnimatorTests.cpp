/*
 * Checks how CSS transitions run by taking the steps of a paint without drawing. The fixture
 * parses a sheet, ties its values to the root's animator and reads the button's width under a
 * given state. A paint sets the target, lets the state watcher compare the state with the last one
 * seen for that target, then reads the width, which a running item holds between old and new. So a
 * transition needs an earlier paint in another state. Time moves through advance(), in
 * milliseconds, except in the timer test.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    struct AnimatedRoot  : public juce::Component, public CSSRootComponent
    {
        AnimatedRoot() { setSize (200, 100); }
    };

    /** A root with one child styled by a sheet; paint() does what every CSS paint routine
        does before it draws: set the target, check the state, then read values.
    */
    struct TransitionFixture
    {
        explicit TransitionFixture (const juce::String& code)
        {
            Parser p (code);
            p.parse();
            root.css = p.getCSSValues();
            root.css.setAnimator (&root.animator);
            root.addAndMakeVisible (child);
            child.setBounds (0, 0, 100, 50);
            sheet = root.css.getForSelector (Selector (juce::String ("button")));
        }

        // Returns the width shown to c, or to child when c is null. With hoverSheet, state 0 gives
        // 10; a hover call after it starts a transition and still gives 10, because progress is 0.
        float widthWhilePainting (int state, juce::Component* c = nullptr)
        {
            if (c == nullptr)
                c = &child;

            // Lives until the function returns, so the width is read while c is still the
            // animator's target.
            Animator::ScopedComponentSetter setter { ComponentTarget (c) };
            root.stateWatcher.checkChanges ({ c }, sheet, state);
            return sheet->getPixelValue ({ 0, 0, 100, 100 }, { "width", state });
        }

        AnimatedRoot root;
        juce::Component child;
        StyleSheet::Ptr sheet;
    };

    // The width travels 40px in 200 ms, so a 15 ms tick adds 0.075 of progress, or 3px. The
    // transition stands in the plain rule alone and yet serves both directions.
    const char* hoverSheet = "button { width: 10px; transition: width 0.2s; } button:hover { width: 50px; }";
}

TEST (Animator, TheFirstPaintOfAComponentNeverAnimates)
{
    TransitionFixture f (hoverSheet);
    ASSERT_NE (f.sheet, nullptr);

    EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 50.0f);
    EXPECT_EQ (f.root.animator.items.size(), 0);
}

TEST (Animator, AHoverTransitionAdvancesPerTickAndEndsAfterItsDuration)
{
    TransitionFixture f (hoverSheet);
    f.widthWhilePainting (0);
    EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 10.0f);
    ASSERT_EQ (f.root.animator.items.size(), 1);

    f.root.animator.advance (15.0);
    EXPECT_NEAR (f.root.animator.items[0]->progress, 0.075, 1.0e-9);
    EXPECT_NEAR (f.widthWhilePainting (PseudoClassState::Hover), 10.0f + 40.0f * 0.075f, 1.0e-3);

    // The tick above counts as the first. After 13 ticks progress is 0.975 and the item stays; the
    // 14th takes it to 1.05, past the end, and it is removed.
    int ticks = 1;

    while (f.root.animator.items.size() > 0 && ticks < 100)
    {
        f.root.animator.advance (15.0);
        ++ticks;
    }

    EXPECT_EQ (ticks, 14);
    EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 50.0f);
}

TEST (Animator, LeavingTheStateHalfWayRedirectsTheItemFromItsInBetweenValue)
{
    TransitionFixture f (hoverSheet);
    f.widthWhilePainting (0);
    f.widthWhilePainting (PseudoClassState::Hover);
    f.root.animator.advance (100.0);   // half way: 30px

    // This paint turns the running item round instead of adding a second one. It also reduces the
    // stored start expression to a plain number, which the startOverride check below relies on.
    EXPECT_NEAR (f.widthWhilePainting (0), 30.0f, 1.0e-3);
    ASSERT_EQ (f.root.animator.items.size(), 1);

    auto* item = f.root.animator.items[0];
    EXPECT_EQ (item->progress, 0.0);
    EXPECT_EQ (item->endKey.state.stateFlags, 0);
    EXPECT_EQ (item->startOverride, "30");   // "10px~50px~0.500", evaluated by the first paint

    f.root.animator.advance (100.0);
    EXPECT_NEAR (f.widthWhilePainting (0), 20.0f, 1.0e-3);   // half way from 30 back to 10
}

TEST (Animator, ADelayWaitsBeforeTheValueMoves)
{
    TransitionFixture f ("button { width: 10px; transition: width 0.2s linear 0.1s; } button:hover { width: 50px; }");
    f.widthWhilePainting (0);
    f.widthWhilePainting (PseudoClassState::Hover);
    ASSERT_EQ (f.root.animator.items.size(), 1);
    // The delay is kept as a share of the duration: 0.1 s over 0.2 s is 0.5. A 90 ms step uses up
    // 0.45 of it, so progress stays 0; the next 15 ms are worth 0.075, more than the 0.05 left,
    // and movement begins.
    EXPECT_NEAR (f.root.animator.items[0]->remainingDelay, 0.5, 1.0e-9);

    f.root.animator.advance (90.0);
    EXPECT_EQ (f.root.animator.items[0]->progress, 0.0);
    f.root.animator.advance (15.0);
    EXPECT_GT (f.root.animator.items[0]->progress, 0.0);
}

TEST (Animator, AComponentDeletedDuringATransitionIsDroppedAtTheNextTick)
{
    TransitionFixture f (hoverSheet);
    auto doomed = std::make_unique<juce::Component>();
    f.root.addAndMakeVisible (*doomed);
    f.widthWhilePainting (0, doomed.get());
    f.widthWhilePainting (PseudoClassState::Hover, doomed.get());
    ASSERT_EQ (f.root.animator.items.size(), 1);

    doomed.reset();
    f.root.animator.advance (15.0);
    EXPECT_EQ (f.root.animator.items.size(), 0);
}

TEST (Animator, TheComponentSetterRestoresTheOuterTarget)
{
    TransitionFixture f (hoverSheet);
    juce::Component inner;
    // Being a child of the root lets the setter find the animator; the orphan further down has no
    // such parent and gets null.
    f.root.addChildComponent (inner);

    {
        Animator::ScopedComponentSetter outer (ComponentTarget (&f.child));
        {
            Animator::ScopedComponentSetter nested (ComponentTarget (&inner, 3));
            EXPECT_EQ (f.root.animator.currentTarget.component.getComponent(), &inner);
            EXPECT_EQ (f.root.animator.currentTarget.index, 3);
        }
        EXPECT_EQ (f.root.animator.currentTarget.component.getComponent(), &f.child);
    }

    EXPECT_EQ (f.root.animator.currentTarget.component.getComponent(), nullptr);

    juce::Component orphan;
    Animator::ScopedComponentSetter none { ComponentTarget (&orphan) };
    EXPECT_EQ (none.animator, nullptr);
}

TEST (Animator, ATransitionWithoutDurationOrDelayChangesAtOnce)
{
    TransitionFixture f ("button { width: 10px; } button:hover { width: 50px; }");
    f.widthWhilePainting (0);
    EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 50.0f);
    EXPECT_EQ (f.root.animator.items.size(), 0);
}

TEST (StateWatcher, RegistrationsAreKeptOncePerComponentAndDroppedWhenItGoes)
{
    TransitionFixture f (hoverSheet);
    auto extra = std::make_unique<juce::Component>();
    f.root.stateWatcher.registerComponent (extra.get());
    f.root.stateWatcher.registerComponent (extra.get());
    EXPECT_EQ (f.root.stateWatcher.getNumRegistrations(), 1);

    extra.reset();
    // The count is read after a paint. It falls to 0, not 1, so painting child does not register
    // it.
    f.widthWhilePainting (0);
    EXPECT_EQ (f.root.stateWatcher.getNumRegistrations(), 0);
}

TEST (StateWatcher, SetStateReportsChangesOfAKnownTargetOnly)
{
    TransitionFixture f (hoverSheet);
    auto& w = f.root.stateWatcher;

    // The pair holds whether the state changed and the state before. A target seen for the first
    // time reports no change and hands back the new state itself, hence (false, 8). The index is
    // part of the target, so index 2 below is a new entry and brings the count to 2.
    EXPECT_EQ (w.setState ({ &f.child }, 8), std::make_pair (false, 8));
    EXPECT_EQ (w.setState ({ &f.child }, 8), std::make_pair (false, 8));
    EXPECT_EQ (w.setState ({ &f.child }, 0), std::make_pair (true, 8));
    EXPECT_EQ (w.setState ({ &f.child, 2 }, 0), std::make_pair (false, 0));
    EXPECT_EQ (w.getNumItems(), 2);
}

TEST (Animator, ExtremeDurationsAndDelaysNeitherStallNorRunAway)
{
    // maxTicks is an upper bound on the 15 ms ticks. A full second takes 67 of them, under the 80
    // allowed; 0.2 s takes 14, so a limit of 20 leaves no room for a negative delay to add a
    // second. In the last case delay over duration is 1e600, beyond a double, and one tick must
    // still be enough.
    struct Case { const char* transition; int maxTicks; };
    const Case cases[] = { { "width 0s 0.1s", 80 },          // no duration: ends after one second
                           { "width -1s", 0 },               // refused: changes at once
                           { "width 1e-9s", 2 },
                           { "width 0.2s -1s", 20 },
                           { "width 1e-300s 1e300s", 1 } };

    for (auto& c : cases)
    {
        TransitionFixture f (juce::String ("button { width: 10px; transition: ") + c.transition + "; } button:hover { width: 50px; }");
        f.widthWhilePainting (0);
        f.widthWhilePainting (PseudoClassState::Hover);

        int ticks = 0;

        while (f.root.animator.items.size() > 0 && ticks < 1000)
        {
            f.root.animator.advance (15.0);
            ++ticks;
        }

        EXPECT_LE (ticks, c.maxTicks) << c.transition;
        EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 50.0f) << c.transition;
    }
}

TEST (StateWatcher, ItemsOfDeletedComponentsAreDropped)
{
    TransitionFixture f (hoverSheet);

    for (int i = 0; i < 100; ++i)
    {
        auto c = std::make_unique<juce::Component>();
        f.root.addAndMakeVisible (*c);
        f.widthWhilePainting (0, c.get());
    }

    f.widthWhilePainting (0);
    EXPECT_LE (f.root.stateWatcher.getNumItems(), 2);
}

TEST (Animator, TwoRedirectsBetweenReadsStartFromTheValueShownAtTheSecond)
{
    TransitionFixture f (hoverSheet);
    f.widthWhilePainting (0);
    f.widthWhilePainting (PseudoClassState::Hover);   // 10 -> 50 over 0.2 s

    // Changes the state without reading the width, so the second redirect comes before any read
    // has evaluated the start value of the first.
    auto flipWithoutReading = [&f] (int state)
    {
        Animator::ScopedComponentSetter setter { ComponentTarget (&f.child) };
        f.root.stateWatcher.checkChanges ({ &f.child }, f.sheet, state);
    };

    f.root.animator.advance (50.0);                   // shows 20
    flipWithoutReading (0);                           // 20 -> 10
    f.root.animator.advance (50.0);                   // shows 17.5
    flipWithoutReading (PseudoClassState::Hover);     // 17.5 -> 50

    EXPECT_NEAR (f.widthWhilePainting (PseudoClassState::Hover), 17.5f, 1.0e-3);
    f.root.animator.advance (100.0);
    EXPECT_NEAR (f.widthWhilePainting (PseudoClassState::Hover), 17.5f + 32.5f * 0.5f, 1.0e-3);
}

TEST (Animator, TicksOnlyWhileATransitionRuns)
{
    TransitionFixture f (hoverSheet);
    f.widthWhilePainting (0);
    EXPECT_FALSE (f.root.animator.isTimerRunning());

    f.widthWhilePainting (PseudoClassState::Hover);
    ASSERT_EQ (f.root.animator.items.size(), 1);
    EXPECT_TRUE (f.root.animator.isTimerRunning());

    // The 0.2 s transition ends, and with it the ticks.
    const auto end = juce::Time::getMillisecondCounter() + 2000;

    // JUCE timers call back through the message loop, so it has to be pumped here. The other tests
    // do not pump it, and their progress comes from their own calls to advance().
    while (f.root.animator.isTimerRunning() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (f.root.animator.items.size(), 0);
    EXPECT_FALSE (f.root.animator.isTimerRunning());
}

TEST (Animator, ATransitionOfEndlessDurationOrDelayAppliesTheNewValueAtOnce)
{
    // 1e999 is beyond the range of a double, and the third entry names no property. The loop below
    // allows up to 100 ticks, 1.5 s in all, for an item to go.
    for (auto* transition : { "width 1e999s", "width 0.2s linear 1e999s", "1e999s" })
    {
        TransitionFixture f (juce::String ("button { width: 10px; transition: ") + transition
                             + "; } button:hover { width: 50px; }");
        ASSERT_NE (f.sheet, nullptr);
        f.widthWhilePainting (0);
        f.widthWhilePainting (PseudoClassState::Hover);

        for (int tick = 0; tick < 100 && f.root.animator.items.size() > 0; ++tick)
            f.root.animator.advance (15.0);

        EXPECT_EQ (f.root.animator.items.size(), 0) << transition;
        EXPECT_FLOAT_EQ (f.widthWhilePainting (PseudoClassState::Hover), 50.0f) << transition;
    }
}
