#include "engine/foundation/threading/ExitAwareMessageManagerLock.h"

#include <mutex>
#include <vector>

namespace orvo
{

namespace
{
    using Request = ExitAwareMessageManagerLock::Request;

    /** Gained requests whose release could not be posted, as a quit was posted already: the
        messages queued before it (a grant among them) still run, so the request must stay.
        JUCE's shutdown deletes them on the message thread, which is past every grant then.

        The holder is made with the first request, so that it is there before any request can
        be released late. Once shutdown has deleted it no holder is made again for that message
        manager: nothing would delete one, and every grant has run by then. A later message
        manager may be made at the same address; one whose quit is not posted yet can't be the
        one shut down after its quit, and a holder made for it is deleted by its own shutdown.
    */
    class LateRequests  : private juce::DeletedAtShutdown
    {
    public:
        /** Makes the holder for the message manager given, unless its shutdown is past. */
        static void prepare (juce::MessageManager* mm)
        {
            const std::lock_guard<std::mutex> sl (instanceLock);

            if (instance != nullptr || (mm == shutDownOf && mm->hasStopMessageBeenSent()))
                return;

            instance = new LateRequests();
            shutDownOf = nullptr;
        }

        /** False where no message thread can take them any more: the caller deletes it. */
        static bool keep (std::unique_ptr<Request>& r)
        {
            const std::lock_guard<std::mutex> sl (instanceLock);

            if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || instance == nullptr)
                return false;

            instance->requests.push_back (std::move (r));
            return true;
        }

    private:
        LateRequests() = default;

        ~LateRequests() override
        {
            const std::lock_guard<std::mutex> sl (instanceLock);
            instance = nullptr;
            shutDownOf = juce::MessageManager::getInstanceWithoutCreating();
        }

        std::vector<std::unique_ptr<Request>> requests;

        static inline std::mutex instanceLock;
        static inline LateRequests* instance = nullptr;
        static inline const juce::MessageManager* shutDownOf = nullptr;  // compared, never used
    };
}

//==============================================================================
ExitAwareMessageManagerLock::Request::Request (juce::Thread* first, juce::Thread* second)
    : threads { first, second != first ? second : nullptr }
{
    numLive.fetch_add (1);

    for (auto* t : threads)
        if (t != nullptr)
            t->addListener (this);
}

ExitAwareMessageManagerLock::Request::~Request()
{
    stopListening();
    numLive.fetch_sub (1);
}

bool ExitAwareMessageManagerLock::Request::shouldGiveUp() const
{
    for (auto* t : threads)
        if (t != nullptr && t->threadShouldExit())
            return true;

    return false;
}

void ExitAwareMessageManagerLock::Request::stopListening()
{
    // After this no exit signal aborts the lock: the threads may be gone before the request.
    for (auto*& t : threads)
    {
        if (t != nullptr)
            t->removeListener (this);

        t = nullptr;
    }
}

std::unique_ptr<ExitAwareMessageManagerLock::Request> ExitAwareMessageManagerLock::Request::start (juce::Thread* alsoGiveUpWhenExiting, bool& gained)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return {};

    if (mm->currentThreadHasLockedMessageManager())
    {
        gained = true;
        return {};
    }

    LateRequests::prepare (mm);
    return std::make_unique<Request> (juce::Thread::getCurrentThread(), alsoGiveUpWhenExiting);
}

void ExitAwareMessageManagerLock::Request::release (std::unique_ptr<Request> r, bool wasGained)
{
    if (r == nullptr)
        return;

    r->stopListening();

    // A request never granted goes at once: a grant that ran into its abort gave the lock up
    // before tryEnter() returned. Kept until the message queue reaches it, a stopping job that
    // keeps asking while the message thread waits for it would pile them up.
    if (! wasGained)
        return;

    r->lock.exit();

    // The grant's message marks the lock gained and only then wakes the waiting thread, so
    // it may still touch the lock now. Messages run in the order they were posted: one posted
    // from here runs after it.
    struct Disposal  : public juce::MessageManager::MessageBase
    {
        explicit Disposal (std::unique_ptr<Request>& toDelete) noexcept  : request (std::move (toDelete)) {}
        void messageCallback() override {}

        std::unique_ptr<Request> request;
    };

    auto* disposal = new Disposal (r);
    disposal->incReferenceCount();

    if (disposal->post())
    {
        disposal->decReferenceCount();
        return;
    }

    // A failed post leaves the request with us (the extra reference kept the message alive).
    r = std::move (disposal->request);
    disposal->decReferenceCount();

    if (! LateRequests::keep (r))
        r.reset();
}

//==============================================================================
ExitAwareMessageManagerLock::ExitAwareMessageManagerLock (juce::Thread* alsoGiveUpWhenExiting)
{
    request = Request::start (alsoGiveUpWhenExiting, gained);

    // Listening first: an exit signal from here on aborts the wait. A wait that ends without
    // the lock had an exit signal or could not be posted (a quit is under way): both give up.
    if (request != nullptr && ! request->shouldGiveUp())
        gained = request->tryEnter();
}

ExitAwareMessageManagerLock::~ExitAwareMessageManagerLock()
{
    Request::release (std::move (request), gained);
}

} // namespace orvo
