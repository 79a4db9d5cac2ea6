/*
 * Gives scripts the services around the interface itself: its size, visual guides, screenshots,
 * key and timer callbacks, modal text input, and queries of the screen and mouse. Size changes and
 * text input requests leave as asynchronous messages, so the calling script does not wait for the
 * views. Guides and screenshots reach the views through one listener list under
 * screenshotListenerLock. Script functions are kept in callback holders bound to the content owner
 * and its current script engine, and both of these can be null.
 */
#include "scripting/components/Content.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScreenshotListener.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptShader.h"
#include "scripting/components/TextInputData.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvo::ScriptingApi
{

namespace ContentServiceHelpers
{
    bool holdsCallable (const juce::var& f)
    {
        // A void value, a number or a string has no object, so the cast gives null and the answer
        // is false. Callers use that answer to tell setting a callback from clearing or ignoring
        // it.
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }
}

using namespace ContentServiceHelpers;

//==============================================================================
void Content::setHeight (int newHeight)
{
    if (newHeight == height)
        return;

    height = newHeight;

    // A size is announced once both sides are known. From 0 x 0, setHeight (400) sends nothing and
    // a following setWidth (600) sends 600, 400.
    if (width != 0)
        interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);
}

void Content::setWidth (int newWidth)
{
    if (newWidth == width)
        return;

    width = newWidth;

    if (height != 0)
        interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);
}

void Content::makeFrontInterface (int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    // Sent even when the size is unchanged, unlike in setWidth and setHeight, and with both sides
    // already stored, so no listener gets a half-updated pair.
    interfaceSizeBroadcaster.sendMessage (juce::sendNotificationAsync, width, height);
    markAsFrontInterface();
}

void Content::makeFullScreenInterface()
{
    const auto area = DeviceType::getDefaultArea();
    width = area.getWidth();
    height = area.getHeight();
    markAsFrontInterface();
}

void Content::markAsFrontInterface()
{
    if (auto* o = getContentOwner())
        o->addToFront (true);

    // The dispatcher need not exist, so it is tested before its timer is set running again.
    if (updateDispatcher != nullptr)
        updateDispatcher->setTimerSuspended (false);
}

juce::var Content::getInterfaceSize() const
{
    return juce::Array<juce::var> { width, height };
}

//==============================================================================
void Content::addVisualGuide (const juce::var& guideData, const juce::var& guideColour)
{
    if (auto* data = guideData.getArray())
    {
        VisualGuide g;
        g.colour = juce::Colour (ScriptValueConversion::toColour (guideColour));

        // The number of elements chooses the guide: four are a rectangle, two are a line. With a
        // width of 600, [0, 50] gives a horizontal line with the area 0, 50, 600, 1, and [80, 0]
        // gives a vertical one at x = 80. The test of x comes first, so [0, 0] is horizontal.
        if (data->size() == 4)
        {
            g.type = VisualGuide::Rectangle;
            g.area = ScriptValueConversion::toRectangle (guideData);
        }
        else if (data->size() == 2)
        {
            const auto x = (float) (double) (*data)[0];
            const auto y = (float) (double) (*data)[1];

            if (x == 0.0f)
            {
                g.type = VisualGuide::HorizontalLine;
                g.area = { 0.0f, y, (float) width, 1.0f };
            }
            else if (y == 0.0f)
            {
                g.type = VisualGuide::VerticalLine;
                g.area = { x, 0.0f, 1.0f, (float) height };
            }
        }

        visualGuides.add (g);
    }
    else
    {
        // Anything that is not an array removes the guides, and the listeners are told of that as
        // well.
        visualGuides.clear();
    }

    const juce::ScopedLock sl (screenshotListenerLock);

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->guidesChanged();
}

// The views come and go on the message thread while the scripting thread calls them: the list
// and the calls share one lock, so a view that has left is never called. No call waits for the
// message thread (the views post their work there).
void Content::addScreenshotListener (ScreenshotListener* listener)
{
    const juce::ScopedLock sl (screenshotListenerLock);

    // Adding a listener twice keeps one entry, so it takes part once in each pass of a screenshot.
    for (auto& l : screenshotListeners)
        if (l.get() == listener)
            return;

    screenshotListeners.add (listener);
}

void Content::removeScreenshotListener (ScreenshotListener* listener)
{
    const juce::ScopedLock sl (screenshotListenerLock);

    // Counts down because removing an entry shifts those behind it. Entries whose listener has
    // been deleted read as null and are dropped on the same pass.
    for (int i = screenshotListeners.size(); --i >= 0;)
        if (auto* l = screenshotListeners.getReference (i).get(); l == listener || l == nullptr)
            screenshotListeners.remove (i);
}

int Content::getNumScreenshotListeners() const
{
    const juce::ScopedLock sl (screenshotListenerLock);
    int n = 0;

    for (auto& l : screenshotListeners)
        if (l.get() != nullptr)
            ++n;

    return n;
}

void Content::createScreenshot (juce::Rectangle<float> area, const juce::File& directory, const juce::String& fileName)
{
    // Without a live listener nobody would write the image, so the call ends before it creates a
    // directory.
    if (getNumScreenshotListeners() == 0)
        return;

    if (! directory.existsAsFile() && ! directory.isDirectory())
        directory.createDirectory();

    // Only a directory gives a target: the screenshot goes into it under the name as a png.
    if (! directory.isDirectory())
        return;

    // Whoever asks, a name never leads out of the directory.
    const auto target = directory.getChildFile (fileName).withFileExtension ("png");

    // Tested on the finished target, after the name is resolved and its extension replaced:
    // "shot.jpg" becomes "shot.png" in the directory, while "../shot" resolves outside it and is
    // refused.
    if (fileName.isEmpty() || ! target.isAChildOf (directory))
        return;

    const juce::ScopedLock sl (screenshotListenerLock);

    // Three separate passes: every listener begins before the first wait, so their preparations
    // can overlap, and writing starts after all waits have returned. The lock is held throughout,
    // so the list stays the same from one pass to the next.
    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->beginScreenshot();

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->waitForScreenshot();

    // Snapshots are not rendered through OpenGL: shaders draw the image they read back.
    ScriptingObjects::ScriptShader::renderingScreenshot() = true;

    for (auto& l : screenshotListeners)
        if (auto* listener = l.get())
            listener->writeScreenshot (target, area);

    // Reset after the last listener has written, since the flag is shared by all shaders and not
    // tied to this Content.
    ScriptingObjects::ScriptShader::renderingScreenshot() = false;
}

juce::Rectangle<float> Content::getScreenshotArea (const juce::var& areaOrComponent)
{
    // A component is measured by its global position, not the one relative to its parent, because
    // the area refers to the whole interface.
    if (auto* c = dynamic_cast<ScriptComponent*> (areaOrComponent.getObject()))
        return { (float) c->getGlobalPositionX(), (float) c->getGlobalPositionY(), (float) c->getWidth(), (float) c->getHeight() };

    return ScriptValueConversion::toRectangle (areaOrComponent);
}

//==============================================================================
void Content::setKeyPressCallback (const juce::var& keyPress, const juce::var& function)
{
    // An unusable description gives an empty key press, which is used as it is.
    const auto key = ScriptValueConversion::toKeyPress (keyPress);

    if (holdsCallable (function))
    {
        // An existing entry for the key gets the new function in place, which keeps at most one
        // entry per key. The removal below relies on this when it stops at the first match.
        for (auto& entry : registeredKeyPressCallbacks)
        {
            if (entry.key == key)
            {
                entry.function = function;
                return;
            }
        }

        registeredKeyPressCallbacks.add ({ key, function });
        return;
    }

    // A value that is not callable unregisters the key; if the key has no entry, nothing changes.
    for (int i = 0; i < registeredKeyPressCallbacks.size(); ++i)
    {
        if (registeredKeyPressCallbacks.getReference (i).key == key)
        {
            registeredKeyPressCallbacks.remove (i);
            return;
        }
    }
}

void Content::setSuspendTimerCallback (const juce::var& function)
{
    // A value that is not callable leaves the earlier callback in place; it does not clear it.
    if (! holdsCallable (function))
        return;

    suspendCallback = std::make_unique<WeakCallbackHolder> (getContentOwner(), getContentScriptEngine(), function, 1);
    suspendCallback->refreshFunction();
}

void Content::callSuspendTimerCallback (bool shouldBeSuspended)
{
    if (suspendCallback != nullptr && suspendCallback->isCallable())
        suspendCallback->callWithOneArgument (shouldBeSuspended);
}

void Content::callAfterDelay (int milliseconds, const juce::var& function, const juce::var& thisObject)
{
    // Shared ownership lets the copyable timer lambda keep the holder alive until the delay has
    // passed, long after this method has returned.
    auto holder = std::make_shared<WeakCallbackHolder> (getContentOwner(), getContentScriptEngine(), function, 0);

    // refreshFunction is called just for callables that allow reference counting; any other
    // function is left as the constructor took it.
    if (auto* callable = dynamic_cast<WeakCallbackHolder::CallableObject*> (function.getObject()); callable != nullptr && callable->allowRefCount())
        holder->refreshFunction();

    if (thisObject.isObject())
        holder->setThisObjectRefCounted (thisObject);

    // Returns at once. JUCE fires the timer on the message thread, so the function runs there and
    // not on the thread that asked for it.
    juce::Timer::callAfterDelay (milliseconds, [holder]
    {
        holder->callSync (nullptr, 0);
    });
}

//==============================================================================
void Content::showModalTextInput (const juce::var& inputProperties, const juce::var& callback)
{
    // The reference-counted pointer travels with the message, which keeps the request alive until
    // the asynchronous listeners have received it.
    juce::ReferenceCountedObjectPtr<TextInputDataBase> request (new TextInputData (getContentOwner(), getContentScriptEngine(), inputProperties, callback));
    textInputBroadcaster.sendMessage (juce::sendNotificationAsync, request);
}

OrvoJavascriptEngine* Content::getContentScriptEngine() const
{
    if (auto* o = getContentOwner())
        return o->getContentScriptEngine();

    return nullptr;
}

//==============================================================================
juce::var Content::getScreenBounds (bool totalArea, bool mayWait)
{
    // The last areas read, for a call that cannot get the message thread's lock in time.
    static juce::SpinLock lastAreaLock;
    // Index 0 holds the user area and index 1 the total area. Until a first read succeeds both are
    // empty, and the answer is [0, 0, 0, 0].
    static juce::Rectangle<int> lastAreas[2];

    const auto toArray = [] (juce::Rectangle<int> r)
    {
        return juce::var (juce::Array<juce::var> { r.getX(), r.getY(), r.getWidth(), r.getHeight() });
    };

    const auto readDisplays = [&]
    {
        // Without a primary display the stored areas stay as they were, so the caller gets the
        // last known ones.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        {
            const juce::SpinLock::ScopedLockType sl (lastAreaLock);
            lastAreas[0] = display->userArea;
            lastAreas[1] = display->totalArea;
        }
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        readDisplays();
    }
    else if (mayWait)
    {
        // A script asks on its own thread, holding the script lock, which the message thread
        // may be waiting for: a lock that waits for ever would stop both. The wait is bounded
        // and the areas read last are the answer when it runs out.
        juce::MessageManager::Lock lock;
        // The watchdog uses these locals and the message lock by reference, so it must be joined
        // before they go out of scope.
        std::mutex m;
        std::condition_variable cv;
        bool done = false;

        std::thread watchdog ([&]
        {
            std::unique_lock<std::mutex> ul (m);

            // The predicate makes the wait ignore spurious wake-ups and return at once if done was
            // set before the watchdog got here. The abort, after screenBoundsWaitMs, makes a still
            // waiting tryEnter give up.
            if (! cv.wait_for (ul, std::chrono::milliseconds (screenBoundsWaitMs), [&] { return done; }))
                lock.abort();
        });

        const auto locked = lock.tryEnter();

        {
            const std::lock_guard<std::mutex> lg (m);
            // Set under the mutex: otherwise the change could fall between the watchdog's test and
            // its sleep, and the notification would be lost.
            done = true;
        }

        cv.notify_all();
        watchdog.join();

        if (locked)
        {
            // The displays are read while the message thread is locked out, and the lock is
            // released right after. When tryEnter failed there is nothing to release.
            readDisplays();
            lock.exit();
        }
    }

    const juce::SpinLock::ScopedLockType sl (lastAreaLock);
    return toArray (lastAreas[totalArea ? 1 : 0]);
}

int Content::isMouseDown()
{
    const auto mods = juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers();

    // The left button wins: with both held the result is 1, not 2.
    if (mods.isLeftButtonDown())
        return 1;

    if (mods.isRightButtonDown())
        return 2;

    return 0;
}

bool Content::isCtrlDown()
{
    return juce::ModifierKeys::getCurrentModifiers().isCtrlDown();
}

juce::String Content::getComponentUnderMouse()
{
    if (auto* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
        return c->getComponentID();

    return {};
}

juce::String Content::getCurrentTooltip()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // A touch source does not hover, so it has no tooltip to report.
    if (source.isTouch())
        return {};

    // Just the component directly under the mouse is asked; its parents are not searched for a
    // tooltip.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (source.getComponentUnderMouse()))
        return client->getTooltip();

    return {};
}

} // namespace orvo::ScriptingApi
