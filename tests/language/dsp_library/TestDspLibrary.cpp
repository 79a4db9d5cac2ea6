// A small dynamic DSP library for the loader's tests: one module, "gain", that multiplies its
// channels by its one parameter (2 by default). initialise() answers 5 for the text
// "wrong key" and 0 otherwise. Its constants: "Gain" (0) and "Table", a buffer of 8 values
// the module owns.

#include "language/dsp/DspBaseObject.h"

#include <atomic>
#include <cstring>

namespace
{
    // Rises in the GainModule constructor and falls in its destructor, so getNumLiveObjects()
    // shows whether created modules were destroyed again. It is atomic because modules may come
    // and go on different threads.
    std::atomic<int> liveObjects { 0 };

    class GainModule  : public orvo::DspBaseObject
    {
    public:
        GainModule()            { ++liveObjects; }
        ~GainModule() override  { --liveObjects; }

        int getNumParameters() const override               { return 1; }
        float getParameter (int) const override             { return gain; }
        void setParameter (int, float newValue) override    { gain = newValue; }
        void prepareToPlay (double, int) override           {}

        // Scales the samples in place: with the default gain of 2, a sample of 0.25 becomes 0.5.
        void processBlock (float** data, int numChannels, int numSamples) override
        {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < numSamples; ++i)
                    data[c][i] *= gain;
        }

        int getNumConstants() const override                { return 2; }
        const char* getConstantName (int index) const override { return index == 0 ? "Gain" : index == 1 ? "Table" : nullptr; }

        // Answers only for "Gain"; for another index it returns false and leaves value untouched.
        bool getConstant (int index, int& value) const override
        {
            if (index != 0)
                return false;

            value = 0;
            return true;
        }

        // Hands out a pointer into the module itself, not a copy: it dangles once the module is
        // deleted, and writes through it change the table.
        bool getConstant (int index, float*& data, int& size) override
        {
            if (index != 1)
                return false;

            data = table;
            size = 8;
            return true;
        }

        using orvo::DspBaseObject::getConstant;

    private:
        float gain = 2.0f;
        float table[8] = { 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f };
    };
}

// C linkage keeps these names unmangled, so they can be looked up by their plain text.
extern "C"
{
    __attribute__ ((visibility ("default"))) int initialise (const char* text)
    {
        return text != nullptr && std::strcmp (text, "wrong key") == 0 ? 5 : 0;
    }

    __attribute__ ((visibility ("default"))) orvo::DspBaseObject* createDspObject (const char* name)
    {
        if (name != nullptr && std::strcmp (name, "gain") == 0)
            return new GainModule();

        return nullptr;
    }

    __attribute__ ((visibility ("default"))) void destroyDspObject (orvo::DspBaseObject* module)
    {
        // Deleting here pairs with the new in createDspObject(), so the same library allocates and
        // frees. A null module does nothing.
        delete module;
    }

    __attribute__ ((visibility ("default"))) const char* const* getModuleList()
    {
        // Static, so the returned pointer stays valid after the call; the closing nullptr marks
        // the end, as no count is given.
        static const char* const names[] = { "gain", nullptr };
        return names;
    }

    __attribute__ ((visibility ("default"))) int getNumLiveObjects()
    {
        return liveObjects.load();
    }
}
