/*
 * These tests cover what the effects run on: the row loop, the target with its scratch images, and
 * the component that paints through effects. The row loop is checked both on the calling thread
 * and on a pool. The target tests show how scratch images are handed out and that edits reach the
 * caller's image. The component tests paint into real images and read single pixels back.
 */
#include "ui/image_effects/ImageTarget.h"
#include "ui/image_effects/ParallelForRows.h"
#include "ui/image_effects/PostEffectComponent.h"
#include "ui/image_effects/ColourEffects.h"
#include "tests/ui/image_effects/ImageEffectsTestImages.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace orvo::testing
{

TEST (ParallelForRows, WithoutAPoolTheRowsRunInOrderOnTheCallingThread)
{
    // The end is exclusive: from 1 to 8 in steps of 3 runs 1, 4 and 7, since 10 lies beyond it. In
    // the last case the row after max - 2 is max itself, which is the end, so a single row runs.
    const struct { int start, end, step; std::vector<int> rows; } cases[] = {
        { 0, 5, 1, { 0, 1, 2, 3, 4 } },
        { 1, 8, 3, { 1, 4, 7 } },
        { 0, 0, 1, {} },
        { 5, 2, 1, {} },
        { 0, 5, 0, {} },      // a step that never reaches the end runs no row
        { 0, 5, -1, {} },
        { std::numeric_limits<int>::max() - 2, std::numeric_limits<int>::max(), 2, { std::numeric_limits<int>::max() - 2 } },
    };

    for (const auto& c : cases)
    {
        std::vector<int> rows;
        const auto caller = std::this_thread::get_id();
        ImageEffects::parallelForRows (c.start, c.end, c.step, nullptr, [&] (int r)
        {
            EXPECT_EQ (std::this_thread::get_id(), caller);
            rows.push_back (r);
        });

        EXPECT_EQ (rows, c.rows) << c.start << " " << c.end << " " << c.step;
    }

    // Calling an empty std::function throws, and the exception reaches the caller.
    EXPECT_THROW (ImageEffects::parallelForRows (0, 3, 1, nullptr, {}), std::bad_function_call);
}

TEST (ParallelForRowsConcurrency, APoolDealsTheRowsOutInTurnAndCallsEachOnce)
{
    juce::ThreadPool pool (4);

    // The counts include none, fewer rows than the four threads, and 37, which four does not
    // divide evenly.
    for (int end : { 0, 1, 3, 37 })
    {
        std::mutex lock;
        std::map<int, std::thread::id> threadOfRow;
        std::map<int, int> calls;

        ImageEffects::parallelForRows (0, end, 1, &pool, [&] (int r)
        {
            // The rows run on several threads at once and inserting into a std::map is not
            // thread-safe, so both maps are changed under the lock.
            const std::lock_guard<std::mutex> sl (lock);
            threadOfRow[r] = std::this_thread::get_id();
            ++calls[r];
        });

        // The maps are read without the lock from here on, which relies on parallelForRows
        // returning only after its last row has finished.
        EXPECT_EQ ((int) calls.size(), end);

        for (auto [row, n] : calls)
        {
            EXPECT_EQ (n, 1) << row;

            // Rows t, t + 4, t + 8 ... are one job's, so they ran on one thread.
            if (row >= 4)
            {
                // The distance of 4 is the pool's thread count and has to change with it. Row 36,
                // for example, must share its thread with row 32.
                EXPECT_EQ (threadOfRow[row], threadOfRow[row - 4]) << row;
            }
        }
    }
}

TEST (ImageTarget, ScratchImagesAreHandedOutInTurnThenTheLastAgain)
{
    auto image = makeFilledImage (juce::Image::ARGB, 2, 2, { 1, 2, 3, 4 });

    {
        ImageEffects::ScratchStack stack;
        ImageEffects::ImageTarget target (&stack, image, 1.0f);
        // Asking an empty stack adds one entry, whose image stays invalid until somebody creates
        // it.
        auto* first = target.getNextScratchImage();
        EXPECT_EQ (stack.size(), 1);
        EXPECT_EQ (first, stack[0]);
        EXPECT_EQ (target.cursor, 0);
        EXPECT_FALSE (first->image.isValid());
    }

    ImageEffects::ScratchStack stack;
    stack.add (new ImageEffects::ScratchImage());
    stack.add (new ImageEffects::ScratchImage());
    ImageEffects::ImageTarget target (&stack, image, 2.0f);

    EXPECT_EQ (target.getNextScratchImage(), stack[0]);
    EXPECT_EQ (target.getNextScratchImage(), stack[1]);
    // With two entries, four requests give 0, 1, 1, 1. An effect that needs more images than were
    // reserved gets the last one again and overwrites what it holds.
    EXPECT_EQ (target.getNextScratchImage(), stack[1]);
    EXPECT_EQ (target.getNextScratchImage(), stack[1]);

    // Reserving only ever grows the stack: 0 leaves two entries, 3 adds one, and 1 afterwards
    // removes none.
    target.reserveScratchImages (0);
    EXPECT_EQ (stack.size(), 2);
    target.reserveScratchImages (3);
    EXPECT_EQ (stack.size(), 3);
    target.reserveScratchImages (1);
    EXPECT_EQ (stack.size(), 3);
    EXPECT_FLOAT_EQ (target.scaleFactor, 2.0f);
}

TEST (ImageTarget, ChangesThroughTheTargetStayInTheCallersImage)
{
    auto image = makeFilledImage (juce::Image::ARGB, 3, 3, { 10, 20, 30, 255 });

    {
        ImageEffects::ScratchStack stack;
        ImageEffects::ImageTarget target (&stack, image, 1.0f);
        EXPECT_EQ (target.getWidth(), 3);
        // The byte is written through the bitmap and then inverted through the image. The expected
        // 255 - 99 = 156 appears only if both reach the caller's pixels.
        target.bitmap.getPixelPointer (2, 2)[0] = 99;
        ImageEffects::applyInvert (target.image);
    }

    EXPECT_EQ (bytesAt (image, 2, 2), (PixelBytes { 255 - 99, 235, 225, 255 }));
}

namespace
{
    /** Draws a red rectangle and inverts what it drew; records the scratch stack it got. */
    struct InvertingComponent  : public ImageEffects::PostEffectComponent
    {
        // Red covers only the left half of the 10 x 10 component, so the right half shows what
        // happens to untouched pixels.
        void drawContent (juce::Graphics& g) override
        {
            ++numDraws;

            if (drawRed)
            {
                g.setColour (juce::Colours::red);
                g.fillRect (0, 0, 5, 10);
            }
        }

        void applyPostEffects (ImageEffects::ImageTarget& target) override
        {
            numScratch = target.scratchStack->size();
            ImageEffects::applyInvert (target.image);
        }

        bool drawRed = true;
        // Starting numScratch at -1 tells effects that never ran from effects that got an empty
        // stack.
        int numDraws = 0, numScratch = -1;
    };

    struct BlueParent  : public juce::Component
    {
        void paint (juce::Graphics& g) override    { g.fillAll (juce::Colours::blue); }
    };
}

TEST (PostEffectComponent, PaintsItsContentThroughItsPostEffects)
{
    InvertingComponent c;
    c.setSize (10, 10);
    c.setNumScratchImages (2);

    // The second paint meets whatever the first left in the component, and must give the same
    // pixels and the same two scratch images.
    for (int i = 0; i < 2; ++i)
    {
        juce::Image out (juce::Image::ARGB, 10, 10, true);
        juce::Graphics g (out);
        c.paintEntireComponent (g, false);

        EXPECT_EQ (out.getPixelAt (2, 5), juce::Colour (0, 255, 255)) << "red inverted";
        EXPECT_EQ (out.getPixelAt (8, 5).getAlpha(), 0) << "the cleared part stays transparent";
        EXPECT_EQ (c.numScratch, 2);
    }

    // With the parent's snapshot the effects see what the parent shows behind it.
    BlueParent parent;
    parent.setSize (30, 30);
    parent.addAndMakeVisible (c);
    c.setBounds (10, 10, 10, 10);
    // With its own drawing off, the component can only invert the parent's blue: (0, 0, 255)
    // becomes (255, 255, 0) inside its bounds from 10 to 20, and (5, 5) outside stays blue.
    c.drawRed = false;
    c.setUseParentSnapshot (true);

    const auto snapshot = parent.createComponentSnapshot (parent.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (15, 15), juce::Colour (255, 255, 0)) << "blue inverted";
    EXPECT_EQ (snapshot.getPixelAt (5, 5), juce::Colours::blue);
}

} // namespace orvo::testing
