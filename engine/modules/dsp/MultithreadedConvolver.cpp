#include "engine/modules/dsp/MultithreadedConvolver.h"

namespace orvo
{

MultithreadedConvolver::BackgroundThread::BackgroundThread (const juce::String& name)
    : juce::Thread (name)
{
}

MultithreadedConvolver::BackgroundThread::~BackgroundThread()
{
    // The thread looks at the exit flag between blocks: waiting for the block under way is
    // bounded, while a thread killed by force (JUCE does after a time-out, which a loaded
    // machine reaches) leaves the queue it was reading to be freed under it.
    stopThread (-1);

    // Jobs left behind end here, so that nobody waits for them.
    Ptr c;

    while (queue.pop (c))
        c->backgroundProcessing.store (false, std::memory_order_release);

    c = nullptr;
    releasePendingDeletes();
}

void MultithreadedConvolver::BackgroundThread::run()
{
    while (! threadShouldExit())
    {
        isBusy.store (1);

        Ptr c;
        int numJobs = 0;

        while (numJobs < maxJobsBetweenIdlePoints && queue.pop (c))
        {
            if (! threadShouldExit())
                c->doBackgroundProcessing();
            else
                c->backgroundProcessing.store (false, std::memory_order_release);

            c = nullptr;
            ++numJobs;
        }

        isBusy.store (0);
        ++numIdlePoints;
        releasePendingDeletes();

        // With work left it goes straight on. Users are waiting for tail blocks: look again
        // soon. Without users nothing comes until setThread() wakes the thread.
        if (numJobs < maxJobsBetweenIdlePoints)
            wait (numUsers.load() > 0 ? pollIntervalMs : 500);
    }
}

bool MultithreadedConvolver::BackgroundThread::addJob (MultithreadedConvolver* c) noexcept
{
    return queue.push (Ptr (c));
}

bool MultithreadedConvolver::BackgroundThread::addPendingDelete (Ptr& c, bool mayReleaseNow) noexcept
{
    if (c == nullptr)
        return true;

    if (mayReleaseNow && ! isThreadRunning() && isBusy.load() == 0)
    {
        c = nullptr;
        releasePendingDeletes();
        return true;
    }

    if (pendingDelete.push (std::move (c)))
        return true;

    // The list is full: only a caller off the audio thread may let the convolver go here.
    if (mayReleaseNow)
    {
        c = nullptr;
        return true;
    }

    return false;
}

void MultithreadedConvolver::BackgroundThread::releasePendingDeletes()
{
    Ptr c;

    while (pendingDelete.pop (c))
        c = nullptr;
}

//==============================================================================
MultithreadedConvolver::~MultithreadedConvolver()
{
    if (auto* t = thread.exchange (nullptr))
        --t->numUsers;
}

void MultithreadedConvolver::init (int newHeadBlockSize, int newTailBlockSize, const float* impulse, int impulseLength)
{
    reset();

    if (impulse == nullptr || impulseLength <= 0)
        return;

    headBlockSize = juce::nextPowerOfTwo (juce::jmax (1, newHeadBlockSize));
    tailBlockSize = juce::jmax (headBlockSize, juce::nextPowerOfTwo (juce::jmax (1, newTailBlockSize)));

    // The head covers two tail blocks: the tail block computed at a block's end is heard from
    // the next block's end on, one block later than the input it belongs to.
    const auto headLength = juce::jmin (impulseLength, 2 * tailBlockSize);
    head.init (headBlockSize, impulse, headLength);

    if (impulseLength > headLength)
    {
        tail.init (tailBlockSize, impulse + headLength, impulseLength - headLength);

        for (auto* b : { &tailInput, &tailWorkInput, &tailOutput, &tailPrecalculated })
            b->assign ((size_t) tailBlockSize, 0.0f);
    }

    clearBuffers();
}

void MultithreadedConvolver::reset()
{
    waitForBackgroundProcessing();
    head.reset();
    tail.reset();
    headBlockSize = tailBlockSize = tailPosition = 0;

    for (auto* b : { &tailInput, &tailWorkInput, &tailOutput, &tailPrecalculated })
        std::vector<float>().swap (*b);
}

void MultithreadedConvolver::clearBuffers() noexcept
{
    waitForBackgroundProcessing();
    head.clearBuffers();
    tail.clearBuffers();
    tailPosition = 0;

    for (auto* b : { &tailInput, &tailWorkInput, &tailOutput, &tailPrecalculated })
        std::fill (b->begin(), b->end(), 0.0f);
}

void MultithreadedConvolver::process (const float* input, float* output, int numSamples) noexcept
{
    juce::FloatVectorOperations::clear (output, numSamples);

    if (head.isEmpty())
        return;

    const auto hasTail = ! tail.isEmpty();

    for (int done = 0; done < numSamples;)
    {
        auto chunk = juce::jmin (numSamples - done, head.getNumSamplesToBlockEnd());

        if (hasTail)
            chunk = juce::jmin (chunk, tailBlockSize - tailPosition);

        head.processAdding (input + done, output + done, chunk);

        if (hasTail)
        {
            std::copy (input + done, input + done + chunk, tailInput.begin() + tailPosition);
            juce::FloatVectorOperations::add (output + done, tailOutput.data() + tailPosition, chunk);
            tailPosition += chunk;

            if (tailPosition == tailBlockSize)
            {
                waitForBackgroundProcessing();
                tailOutput.swap (tailPrecalculated);
                tailInput.swap (tailWorkInput);
                tailPosition = 0;
                startBackgroundProcessing();
            }
        }

        done += chunk;
    }
}

//==============================================================================
void MultithreadedConvolver::setThread (BackgroundThread* newThread)
{
    auto* oldThread = thread.exchange (newThread);

    if (oldThread == newThread)
        return;

    if (oldThread != nullptr)
        --oldThread->numUsers;

    if (newThread != nullptr)
    {
        ++newThread->numUsers;

        if (! newThread->isThreadRunning())
            newThread->startThread (juce::Thread::Priority::highest);

        newThread->notify();
    }
}

void MultithreadedConvolver::startBackgroundProcessing() noexcept
{
    backgroundProcessing.store (true, std::memory_order_release);

    auto* t = thread.load();

    if (t == nullptr || ! t->addJob (this))
        doBackgroundProcessing();
}

void MultithreadedConvolver::waitForBackgroundProcessing() noexcept
{
    while (backgroundProcessing.load (std::memory_order_acquire))
        std::this_thread::yield();
}

void MultithreadedConvolver::doBackgroundProcessing() noexcept
{
    std::fill (tailPrecalculated.begin(), tailPrecalculated.end(), 0.0f);
    tail.processAdding (tailWorkInput.data(), tailPrecalculated.data(), tailBlockSize);
    backgroundProcessing.store (false, std::memory_order_release);
}

} // namespace orvo
