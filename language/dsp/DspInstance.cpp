/*
 * Wraps one module of a factory as a script object: it makes the module, publishes its constants,
 * runs audio through it and destroys it through the same factory. initialise() must succeed first,
 * and prepareToPlay() must come before processBlock(). instanceLock guards the module pointer
 * between script calls, audio and a library recompile, which takes the module away and later puts
 * a new one in its place. The lock is a spin lock and not re-entrant, so a method holding it calls
 * the module directly and not the locking methods here. Errors leave as thrown juce::String texts.
 */
#include "language/dsp/DspInstance.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DynamicDspFactory.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"

#include <cmath>
#include <new>

namespace orvo
{

// The base class gets room for 96 constants, the same bound that initialise() and getInfo() keep.
// The module itself is not made here, because that can fail and initialise() reports it by
// throwing.
DspInstance::DspInstance (ScriptEngineOwner* owner, DspFactory* f, const juce::String& name)
    : ConstScriptingObject (owner, 96), moduleName (name), factory (f)
{
    if (owner != nullptr)
    {
        processor = dynamic_cast<Processor*> (owner);

        if (auto* mc = owner->getMainControllerForScripts())
            debugLogger = &mc->getDebugLogger();
    }

    // An empty name leaves the default id, since juce::Identifier must not be built from an empty
    // text.
    if (moduleName.isNotEmpty())
        id = juce::Identifier (moduleName);
}

//==============================================================================
DebugLogger* DspInstance::getActiveLogger() const noexcept
{
    // The logger belongs to the owner's controller: once the owner is gone it may be too.
    if (debugLogger == nullptr || getScriptProcessor() == nullptr || ! debugLogger->isLogging())
        return nullptr;

    return debugLogger;
}

void DspInstance::logBusyLock() const noexcept
{
    if (auto* logger = getActiveLogger())
    {
        // This only reports that the lock was taken; the caller still waits for it afterwards. It
        // has to run before the caller locks, because the lock is not re-entrant and tryEnter()
        // would then fail against the caller's own hold.
        if (instanceLock.tryEnter())
            instanceLock.exit();
        else
            logger->addFailure (DebugLogger::Failure (*logger, processor.get(), DebugLogger::DspInstanceRendering,
                                                      DebugLogger::AudioThreadWasLocked, 0.0, id));
    }
}

void DspInstance::checkBuffers (float* const* channels, int numChannels, int numSamples, int location) const noexcept
{
    if (auto* logger = getActiveLogger())
        for (int c = 0; c < numChannels; ++c)
            logger->checkAudioBuffer (processor.get(), location, c == 0, channels[c], numSamples, id);
}

DspInstance::~DspInstance()
{
    if (auto* d = dynamic_cast<DynamicDspFactory*> (factory.get()))
        d->removeInstance (this);

    // Scripts may still hold these buffers after the instance is gone. Their samples belong to the
    // module, so they are emptied before it is destroyed and never point at freed memory.
    for (auto index : bufferConstants)
        if (auto* b = juce::VariantBuffer::getBuffer (getConstantValue (index)))
            b->referToData (nullptr, 0);

    const juce::SpinLock::ScopedLockType sl (instanceLock);

    // The module goes back to the factory that made it, as a dynamic library has to free what it
    // allocated. It is null here if initialise() threw or the library was away.
    if (module != nullptr)
        factory->destroyDspBaseObject (module);

    module = nullptr;
}

void DspInstance::initialise()
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    // The factory is asked first, so a library that failed to load gives its error code instead of
    // a misleading "wasn't found".
    if (const auto code = (int) factory->getErrorCode(); code != 0)
        throw juce::String ("Library is not correctly loaded. Error code: ") + juce::String (code);

    module = factory->createDspBaseObject (moduleName);

    if (module == nullptr)
        throw juce::String ("The module ") + moduleName + " wasn't found in the Library.";

    using I = DspInstance;

    // The lambdas turn script values into plain C++ types, by juce::var's own rules: a double 2.7
    // passed as an index becomes 2. Methods without a result answer with an empty var.
    addFunction1 ("processBlock", [] (ApiClass* c, juce::var d) { static_cast<I*> (c)->processBlock (d); return juce::var(); });
    addFunction2 ("prepareToPlay", [] (ApiClass* c, juce::var r, juce::var b) { static_cast<I*> (c)->prepareToPlay ((double) r, (int) b); return juce::var(); });
    addFunction2 ("setParameter", [] (ApiClass* c, juce::var i, juce::var v) { static_cast<I*> (c)->setParameter ((int) i, (float) v); return juce::var(); });
    addFunction1 ("getParameter", [] (ApiClass* c, juce::var i) { return static_cast<I*> (c)->getParameter ((int) i); });
    addFunction2 ("setStringParameter", [] (ApiClass* c, juce::var i, juce::var t) { static_cast<I*> (c)->setStringParameter ((int) i, t.toString()); return juce::var(); });
    addFunction1 ("getStringParameter", [] (ApiClass* c, juce::var i) { return juce::var (static_cast<I*> (c)->getStringParameter ((int) i)); });
    addFunction0 ("isBypassed", [] (ApiClass* c) { return juce::var (static_cast<I*> (c)->isBypassed()); });
    addFunction1 ("setBypassed", [] (ApiClass* c, juce::var b) { static_cast<I*> (c)->setBypassed ((bool) b); return juce::var(); });
    addFunction0 ("getInfo", [] (ApiClass* c) { return juce::var (static_cast<I*> (c)->getInfo()); });
    addFunction0 ("getNumParameters", [] (ApiClass* c) { return juce::var (static_cast<I*> (c)->getNumParameters()); });
    addFunction0 ("getNumConstants", [] (ApiClass* c) { return juce::var (static_cast<I*> (c)->getNumModuleConstants()); });
    addFunction1 ("getConstant", [] (ApiClass* c, juce::var i) { return static_cast<I*> (c)->getConstant ((int) i); });
    addFunction1 ("getConstantId", [] (ApiClass* c, juce::var i) { return juce::var (static_cast<I*> (c)->getConstantId ((int) i)); });

    // Counts the constants actually stored, which can lag behind the module's index i. With an int
    // at 0, a nameless one at 1 and a buffer at 2, the buffer is stored in slot 1.
    int added = 0;

    for (int i = 0; i < module->getNumConstants() && added < 96; ++i)
    {
        const auto* rawName = module->getConstantName (i);

        if (rawName == nullptr)
            continue;

        const auto name = juce::String::fromUTF8 (rawName);
        int intValue = 0;
        float floatValue = 0.0f;
        const char* text = nullptr;
        float* data = nullptr;
        int size = 0;

        // The first overload that answers decides the type, so the order matters. The interface's
        // default int overload answers for each index below the parameter count: a module with two
        // parameters that doesn't override it gets the ints 0 and 1 in its first two constants.
        if (module->getConstant (i, intValue))
            addConstant (name, intValue);
        else if (module->getConstant (i, floatValue))
            addConstant (name, floatValue);
        else if (module->getConstant (i, text) && text != nullptr)
            addConstant (name, juce::String::fromUTF8 (text));
        else if (module->getConstant (i, data, size) && data != nullptr && size >= 0)
        {
            // The slot is remembered, not i, because getConstantValue() is asked by slot when the
            // buffers are emptied or pointed elsewhere. The VariantBuffer refers to the module's
            // samples and doesn't copy them.
            bufferConstants.add (added);
            addConstant (name, juce::var (new juce::VariantBuffer (data, size)));
        }
        else
            continue;

        ++added;
    }

    // Registering comes last, so an instance whose set-up threw is never added to the library's
    // list.
    if (auto* d = dynamic_cast<DynamicDspFactory*> (factory.get()))
        d->addInstance (this);
}

//==============================================================================
bool DspInstance::hasUsableModule() const
{
    // Until the library is back its modules' code is gone: the script hears of it. An
    // instance that simply has no module answers as an empty one.
    if (! factory->isUsable())
        throw moduleName + ": the library is unloaded for recompiling";

    // Callers hold instanceLock, so the answer stays true until they release it; the scoped lock
    // also opens again when the text above is thrown.
    return module != nullptr;
}

void DspInstance::prepareToPlay (double sampleRate, int blockSize)
{
    // A NaN or infinite rate would pass "above 0" and leave NaN in the modules' phase and
    // filter state, where a later valid prepareToPlay() can't reach it.
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || blockSize <= 0)
        return;

    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (! hasUsableModule())
        return;

    // The buffer is kept when its shape already fits, so preparing again with the same block size
    // allocates nothing here.
    if (blockSize != bypassBuffer.getNumSamples() || bypassBuffer.getNumChannels() != 2)
    {
        // A script may ask for any block size; no script call catches std::bad_alloc, so a
        // failed allocation would end the program. The buffer is made before the module is
        // prepared, so that a failure leaves the module as it was and the instance unprepared.
        try
        {
            bypassBuffer.setSize (2, blockSize);
        }
        catch (const std::bad_alloc&)
        {
            // An empty buffer has 0 samples, which differs from any valid block size, so the next
            // call tries the allocation again.
            bypassBuffer = juce::AudioBuffer<float>();
            prepared = false;
            throw moduleName + ": no memory for blocks of " + juce::String (blockSize) + " samples";
        }
    }

    module->prepareToPlay (sampleRate, blockSize);

    refreshBufferConstants();

    // Kept for restoreModuleAfterRecompile(), which prepares the new module with the same values.
    lastSampleRate = sampleRate;
    lastBlockSize = blockSize;
    prepared = true;
}

// Needs the lock held and a module present, as both callers ensure. Only buffers are pointed at
// new memory; int, float and text constants keep the values that initialise() stored.
void DspInstance::refreshBufferConstants()
{
    // The module may have moved its buffers while it prepared.
    for (int i = 0, added = 0; i < module->getNumConstants(); ++i)
    {
        float* data = nullptr;
        int size = 0;

        // Nameless constants got no slot in initialise(), so they must not be counted here either,
        // or every later buffer would be looked up in the wrong slot.
        if (module->getConstantName (i) == nullptr)
            continue;

        int iv; float fv; const char* tv = nullptr;

        // Types are tried in the same order as in initialise(). A constant that answers as int,
        // float or text has a slot but no samples, so it only moves the count on.
        if (module->getConstant (i, iv) || module->getConstant (i, fv) || (module->getConstant (i, tv) && tv != nullptr))
        {
            ++added;
            continue;
        }

        if (module->getConstant (i, data, size) && data != nullptr)
        {
            if (auto* b = juce::VariantBuffer::getBuffer (getConstantValue (added)))
                b->referToData (data, size);

            ++added;
        }
    }
}

// Sets NaN, infinity and subnormal numbers to 0, so 1e-40f becomes 0 while 0.5f stays. Zero isn't
// "normal" either, but writing 0 over it changes nothing that can be heard.
void DspInstance::sanitise (float* data, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = data[i];

        if (! std::isnormal (x))
            data[i] = 0.0f;
    }
}

// Takes one buffer or an array of up to two and overwrites the samples in place. Both forms need
// prepareToPlay() first; without it a text is thrown before the lock is touched.
void DspInstance::processBlock (const juce::var& data)
{
    if (! prepared)
        throw moduleName + ": prepareToPlay must be called before processing buffers.";

    logBusyLock();

    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (! hasUsableModule())
        return;

    // Once the fade into bypass is done, the buffers are left untouched, so the dry signal passes
    // through.
    if (bypassed.load() && ! bypassChanged)
        return;

    if (auto* array = data.getArray())
    {
        float* channels[2] = { nullptr, nullptr };
        // -1 means no buffer seen yet: the first one sets the size and the later ones must match
        // it. An empty array leaves it at -1 and returns further down.
        int size = -1;

        for (const auto& element : *array)
        {
            auto* b = juce::VariantBuffer::getBuffer (element);

            if (b == nullptr)
                throw juce::String ("processBlock must be called on array of buffers");

            if (size != -1 && b->size != size)
                throw juce::String ("Buffer size mismatch");

            size = b->size;
        }

        // The channel table holds two channels: a third buffer would go unprocessed unseen.
        if (array->size() > 2)
            throw juce::String ("processBlock takes at most 2 buffers");

        const auto numChannels = array->size();

        // A count other than 2 is only passed to the logger; an array of one buffer is still
        // processed below.
        if (auto* logger = getActiveLogger())
            logger->checkAssertion (processor.get(), DebugLogger::DspInstanceRendering, numChannels == 2, numChannels);

        if (numChannels == 0 || size <= 0)
            return;

        for (int i = 0; i < numChannels; ++i)
            channels[i] = juce::VariantBuffer::getBuffer (array->getReference (i))->buffer.getWritePointer (0);

        if (bypassChanged)
        {
            // The fade works on two channels, as does the dry copy. Throwing here leaves
            // bypassChanged set, so the fade is still due at the next block.
            if (numChannels != 2)
                throw juce::String ("Array wasn't initialized correctly");

            checkBuffers (channels, 2, size, DebugLogger::DspInstanceRendering);

            // One block of linear crossfade between the processed and the dry signal. A block
            // longer than the prepared size is faded in pieces of that size, the ramp running
            // over the whole block, so the dry copy never needs more than the prepared memory.
            const auto nowBypassed = bypassed.load();
            const auto chunkSize = bypassBuffer.getNumSamples();

            // A chunk of 0 would never advance the offset and the loop would not end.
            if (chunkSize <= 0)
                throw juce::String ("Buffer size mismatch");

            for (int offset = 0; offset < size; offset += chunkSize)
            {
                const auto numThisTime = juce::jmin (chunkSize, size - offset);
                float* chunk[2] = { channels[0] + offset, channels[1] + offset };

                for (int c = 0; c < 2; ++c)
                {
                    // Cleaning comes before the copy, so neither the dry signal nor the module's
                    // input holds a NaN, which the blend would carry into the output.
                    sanitise (chunk[c], numThisTime);
                    bypassBuffer.copyFrom (c, 0, chunk[c], numThisTime);
                }

                module->processBlock (chunk, 2, numThisTime);

                for (int c = 0; c < 2; ++c)
                {
                    const auto* dry = bypassBuffer.getReadPointer (c);
                    auto* out = chunk[c];

                    for (int i = 0; i < numThisTime; ++i)
                    {
                        // The ramp counts from the start of the whole block: with 512 samples in
                        // chunks of 256, the second chunk starts at t = 256 / 512 = 0.5. Going
                        // into bypass, the dry gain rises from 0 to 511/512; coming out, it falls
                        // from 1 to 1/512.
                        const auto t = (float) (offset + i) / (float) size;
                        const auto dryGain = nowBypassed ? t : 1.0f - t;
                        out[i] = dry[i] * dryGain + out[i] * (1.0f - dryGain);
                    }

                    sanitise (out, numThisTime);
                }
            }

            checkBuffers (channels, 2, size, DebugLogger::DspInstanceRenderingPost);
            // Cleared only after the whole block has been faded, so the next block takes the plain
            // path, or returns early when bypassed.
            bypassChanged = false;
            return;
        }

        // The logger looks at the samples before they are cleaned, since sanitise() would wipe out
        // the very values it is to find. The check after the module keeps the same order.
        checkBuffers (channels, numChannels, size, DebugLogger::DspInstanceRendering);

        for (int c = 0; c < numChannels; ++c)
            sanitise (channels[c], size);

        module->processBlock (channels, numChannels, size);

        checkBuffers (channels, numChannels, size, DebugLogger::DspInstanceRenderingPost);

        for (int c = 0; c < numChannels; ++c)
            sanitise (channels[c], size);

        return;
    }

    auto* b = juce::VariantBuffer::getBuffer (data);

    if (b == nullptr)
        throw juce::String ("Data Buffer is not valid");

    if (b->size <= 0)
        return;

    float* channels[1] = { b->buffer.getWritePointer (0) };
    checkBuffers (channels, 1, b->size, DebugLogger::DspInstanceRendering);
    // Input is cleaned so that a bad sample can't settle in the module's state, and output so that
    // a bad result doesn't reach whatever processes the buffer next.
    sanitise (channels[0], b->size);
    module->processBlock (channels, 1, b->size);
    checkBuffers (channels, 1, b->size, DebugLogger::DspInstanceRenderingPost);
    sanitise (channels[0], b->size);
}

void DspInstance::setParameter (int index, float newValue)
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (! hasUsableModule())
        return;

    // NaN or infinity would settle in a module's phase or smoothing state and silence it for
    // good, whatever value comes next.
    if (! std::isfinite (newValue))
        return;

    // An index outside the module's range is ignored without an error: with 3 parameters, only 0
    // to 2 get through.
    if (juce::isPositiveAndBelow (index, module->getNumParameters()))
        module->setParameter (index, newValue);
}

juce::var DspInstance::getParameter (int index) const
{
    // The getters answer as for no module while the library is away as well, never with an
    // error: only the calls that would run the module's code are refused then.
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (module == nullptr)
        return juce::var::undefined();

    return module->getParameter (index);
}

void DspInstance::setStringParameter (int index, const juce::String& text)
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (! hasUsableModule())
        return;

    // The length is in bytes, without the terminating zero: "é" counts 2. The pointer lives only
    // as long as the caller's string, so a module that keeps the text has to copy it.
    module->setStringParameter (index, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String DspInstance::getStringParameter (int index) const
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (module == nullptr)
        return {};

    // Starts at 0 because a module that has no text leaves the length as it was. The text is
    // copied into the result while the lock still holds the module in place.
    size_t length = 0;

    if (const auto* text = module->getStringParameter (index, length); text != nullptr)
        return juce::String::fromUTF8 (text, (int) length);

    return {};
}

void DspInstance::setBypassed (bool shouldBeBypassed)
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    bypassed.exchange (shouldBeBypassed);
    // The switch itself makes no sound change; the flag tells processBlock() to fade over one
    // block of two buffers.
    bypassChanged = true;
}

juce::String DspInstance::getInfo() const
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (module == nullptr)
        return "No module loaded";

    juce::String s;
    s << "Name: " << moduleName << "\n" << "Parameters: " << module->getNumParameters() << "\n";

    for (int i = 0; i < module->getNumParameters(); ++i)
        s << "Parameter #" << i << ": current value: " << module->getParameter (i) << "\n";

    // Limited to 96 because the instance stores no more constants than that, however many the
    // module reports.
    const auto count = juce::jmin (96, module->getNumConstants());
    s << "\n" << "Constants: " << count << "\n";

    for (int i = 0; i < count; ++i)
        s << "Constant #" << i << ": " << getConstantName (i).toString() << " = " << getConstantValue (i).toString() << "\n";

    return s;
}

int DspInstance::getNumParameters() const
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return module != nullptr ? module->getNumParameters() : 0;
}

int DspInstance::getNumModuleConstants() const
{
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    return module != nullptr ? module->getNumConstants() : 0;
}

juce::var DspInstance::getConstant (int index) const
{
    {
        // A recompile takes the module away on another thread.
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (module == nullptr)
            return 0;
    }

    // The value comes from the instance's own table and not from the module, so it is read after
    // the lock is released.
    return getConstantValue (index);
}

juce::String DspInstance::getConstantId (int index) const
{
    {
        const juce::SpinLock::ScopedLockType sl (instanceLock);

        if (module == nullptr)
            return {};
    }

    return getConstantName (index).toString();
}

// Lets a script index the object through a constant: if constant 0 holds the int 3, subscript 0
// addresses parameter 3. When the constant there is no number, such as a text or a buffer, the
// subscript itself is the parameter index.
int DspInstance::toParameterIndex (int subscript) const
{
    const auto& c = getConstantValue (subscript);
    return c.isInt() || c.isInt64() || c.isDouble() ? (int) c : subscript;
}

juce::var DspInstance::getAssignedValue (int index) const
{
    return getParameter (toParameterIndex (index));
}

void DspInstance::assign (int index, const juce::var& newValue)
{
    // setParameter() takes the lock and drops infinite, NaN and out-of-range input, so nothing is
    // checked here.
    setParameter (toParameterIndex (index), (float) newValue);
}

//==============================================================================
void DspInstance::releaseModuleForRecompile()
{
    // The module's memory is about to go, so the scripts' buffers are emptied first.
    // restoreModuleAfterRecompile() points them at the new module's samples.
    for (auto index : bufferConstants)
        if (auto* b = juce::VariantBuffer::getBuffer (getConstantValue (index)))
            b->referToData (nullptr, 0);

    const juce::SpinLock::ScopedLockType sl (instanceLock);

    if (module == nullptr)
        return;

    // The float parameters are read while the old module still exists, because its code can't be
    // called once the library is unloaded.
    savedParameters.clearQuick();

    for (int i = 0; i < module->getNumParameters(); ++i)
        savedParameters.add (module->getParameter (i));

    factory->destroyDspBaseObject (module);
    // From here on the getters answer as for an empty instance, while processing and setters throw
    // as long as the factory isn't usable.
    module = nullptr;
}

void DspInstance::restoreModuleAfterRecompile()
{
    // If the library failed to load or no longer has this module, the instance simply stays
    // without one; nothing is thrown.
    if ((int) factory->getErrorCode() != 0)
        return;

    auto* newModule = factory->createDspBaseObject (moduleName);

    if (newModule == nullptr)
        return;

    // The module is made before the lock is taken, which keeps the time short in which an audio
    // call would spin.
    const juce::SpinLock::ScopedLockType sl (instanceLock);
    module = newModule;

    // The rebuilt module may have another number of parameters. With 5 saved and 3 now, the first
    // 3 are set; with 3 saved and 5 now, the last 2 keep the module's own defaults.
    for (int i = 0; i < juce::jmin (savedParameters.size(), module->getNumParameters()); ++i)
        module->setParameter (i, savedParameters[i]);

    // Only an instance that was prepared before is prepared again, so the sample rate and block
    // size used here have been set by a successful prepareToPlay().
    if (prepared.load())
        module->prepareToPlay (lastSampleRate, lastBlockSize);

    refreshBufferConstants();
}

} // namespace orvo
