/*
 * Carries out the documentation's web requests with juce::URL and hands out the object that makes
 * them. getInstance() prefers the object put in by setInstance() and otherwise falls back to a
 * function-local one, made at the first call that needs it. The requests block the calling thread,
 * and a download is watched by polling until it ends, is stopped or runs out of time.
 */
#include "engine/markdown/DocumentationNetwork.h"

#include <atomic>

namespace orvo
{

namespace
{
    constexpr int pollIntervalMs = 500;
    constexpr int maxRedirects = 5;

    class JuceUrlNetwork  : public DocumentationNetwork
    {
    public:
        bool canConnect (const juce::URL& address, int timeoutMs) override
        {
            auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                               .withConnectionTimeoutMs (timeoutMs)
                               .withNumRedirectsToFollow (maxRedirects);

            return juce::URL (address).createInputStream (options) != nullptr;
        }

        juce::String readEntireText (const juce::URL& address) override
        {
            return address.readEntireTextStream (false);
        }

        bool downloadToFile (const juce::URL& address, const juce::File& target,
                             const std::function<bool()>& shouldStop, int timeoutMs) override
        {
            auto task = juce::URL (address).downloadToFile (target, juce::URL::DownloadTaskOptions());

            if (task == nullptr)
                return false;

            const auto start = juce::Time::getMillisecondCounter();

            while (! task->isFinished())
            {
                // The unsigned subtraction stays right when the millisecond counter wraps: from
                // 4294967000 to 200 it gives 496. A negative timeout skips the clock check, and an
                // empty shouldStop is not called.
                if ((shouldStop && shouldStop())
                    || (timeoutMs >= 0 && (int) (juce::Time::getMillisecondCounter() - start) > timeoutMs))
                    return false;   // deleting the task stops the transfer

                juce::Thread::sleep (pollIntervalMs);
            }

            return ! task->hadError();
        }
    };

    std::atomic<DocumentationNetwork*> installed { nullptr };
}

DocumentationNetwork& DocumentationNetwork::getInstance()
{
    if (auto* n = installed.load())
        return *n;

    static JuceUrlNetwork juceNetwork;
    return juceNetwork;
}

void DocumentationNetwork::setInstance (DocumentationNetwork* networkToUse) noexcept
{
    installed = networkToUse;
}

} // namespace orvo
