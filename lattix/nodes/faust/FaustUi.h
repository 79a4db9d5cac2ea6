#pragma once

#include "lattix/core/VoiceIndexHandler.h"
#include "lattix/faust/FaustDsp.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace lattix::faust
{

/** The handler's current voice as NV slots see it: -1 (all voices) outside a voice, without a
    handler, for a single voice, and on the handler's all-voices thread, which a parameter change
    made through the network marks while the audio thread may be inside a voice.
*/
template <int NV>
int getVoiceInScope (const VoiceIndexHandler* handler) noexcept
{
    if (NV == 1 || handler == nullptr)
        return -1;

    const auto allVoicesThread = handler->getRenderingThread();

    if (allVoicesThread != 0 && allVoicesThread == VoiceIndexHandler::getCurrentThreadId())
        return -1;

    return handler->getVoiceIndex();
}

/** Calls f for each index of NV slots that the handler's current voice scope covers: the one
    voice it renders, or all of them outside a voice (a single-voice object always has its one).
*/
template <int NV, typename F>
void forEachVoiceInScope (const VoiceIndexHandler* handler, F&& f)
{
    const auto v = getVoiceInScope<NV> (handler);

    if (v >= 0)
    {
        if (v < NV)
            f (v);

        return;
    }

    for (int i = 0; i < NV; ++i)
        f (i);
}

//==============================================================================
/** The control binding of a Faust node: turns the controls that the DSP objects declare into
    node parameters (and bar graphs into outputs), one shared Parameter per label that collects
    the zone of every voice, and keeps the zones of the voice controls "freq", "gate" and "gain".
*/
template <int NV, typename ParameterClass>
struct faust_ui  : public ::faust::UI
{
    enum Kind { Button = 1, CheckButton, VerticalSlider, HorizontalSlider, NumEntry, HorizontalBargraph, VerticalBargraph };

    struct Parameter
    {
        Parameter (int k, const char* l, float* zone, float init_, float min_, float max_, float step_)
            : kind (k), label (l), initialValue (init_), minimum (min_), maximum (max_), step (step_)
        {
            zones[0] = zone;
        }

        /** The first zone still free within the current voice scope, or null. */
        float** findFreeZone() noexcept
        {
            float** result = nullptr;
            forEachVoiceInScope<NV> (handler, [&] (int i) { if (result == nullptr && zones[(size_t) i] == nullptr) result = &zones[(size_t) i]; });
            return result;
        }

        /** Writes the value into every zone of the current voice scope; the DSP object reads it
            at its next block. Audio-thread safe. A value that is not finite as a float is
            ignored: a smoother inside the DSP object would keep it as a NaN for good.
        */
        void setValue (double v) noexcept
        {
            const auto f = (float) v;

            if (! std::isfinite (f))
                return;

            forEachVoiceInScope<NV> (handler, [&] (int i) { if (auto* z = zones[(size_t) i]) *z = f; });
        }

        static void setValueCallback (void* p, double v) noexcept   { static_cast<Parameter*> (p)->setValue (v); }

        int kind;
        juce::String label;
        VoiceIndexHandler* handler = nullptr;
        std::array<float*, (size_t) NV> zones {};
        float initialValue, minimum, maximum, step;
        juce::String styleName;
        std::map<float, juce::String> items;
        bool changed = false;
        float lastValue = 0.0f;
    };

    struct VoiceSlots
    {
        float* freq = nullptr;
        float* gate = nullptr;
        float* gain = nullptr;
        bool sustain = false;
    };

    //==============================================================================
    void openTabBox (const char*) override                   {}
    void openHorizontalBox (const char*) override            {}
    void openVerticalBox (const char*) override              {}
    void closeBox() override                                 {}
    void addSoundfile (const char*, const char*, ::faust::Soundfile**) override {}
    int sizeOfFAUSTFLOAT() override                          { return 4; }

    void addButton (const char* l, float* z) override        { addInput (Button, l, z, 0.0f, 0.0f, 1.0f, 1.0f); }
    void addCheckButton (const char* l, float* z) override   { addInput (CheckButton, l, z, 0.0f, 0.0f, 1.0f, 1.0f); }

    void addVerticalSlider (const char* l, float* z, float i, float mn, float mx, float s) override     { addInput (VerticalSlider, l, z, i, mn, mx, s); }
    void addHorizontalSlider (const char* l, float* z, float i, float mn, float mx, float s) override   { addInput (HorizontalSlider, l, z, i, mn, mx, s); }
    void addNumEntry (const char* l, float* z, float i, float mn, float mx, float s) override           { addInput (NumEntry, l, z, i, mn, mx, s); }

    void addHorizontalBargraph (const char* l, float* z, float mn, float mx) override   { addTo (outputs, HorizontalBargraph, l, z, 0.0f, mn, mx, 0.0f); }
    void addVerticalBargraph (const char* l, float* z, float mn, float mx) override     { addTo (outputs, VerticalBargraph, l, z, 0.0f, mn, mx, 0.0f); }

    /** A "style" declaration comes before its control's add call, when no parameter holds the
        zone yet: it waits for that call, which applies it.
    */
    void declare (float* zone, const char* key, const char* value) override
    {
        if (zone == nullptr || std::strcmp (key, "style") != 0)
            return;

        if (auto* p = findByFirstZone (zone))
            applyStyle (*p, value);
        else
            pendingStyles.push_back ({ zone, value });
    }

    //==============================================================================
    /** Parses "name{'item':value;...}" into the parameter's style name and item table. Throws
        std::invalid_argument or std::out_of_range for an item value that is not a float.
    */
    static void applyStyle (Parameter& p, const std::string& value)
    {
        static const std::regex whole ("([^{]+)(\\{(.*)\\})?");
        static const std::regex item ("'([^']*)' *: *([^ ;]*)");

        std::smatch m;
        juce::String name;
        std::map<float, juce::String> newItems;

        if (std::regex_match (value, m, whole))
        {
            name = juce::String (m[1].str());

            if (m[2].matched)
            {
                const auto inside = m[3].str();

                for (std::sregex_iterator it (inside.begin(), inside.end(), item), end; it != end; ++it)
                    newItems.emplace (std::stof ((*it)[2].str()), juce::String ((*it)[1].str()));
            }
        }

        p.styleName = name;
        p.items = std::move (newItems);
    }

    /** Stores the handler in every parameter and output, and in the binding. */
    void setHandler (VoiceIndexHandler* h) noexcept
    {
        handler = h;

        for (auto& p : parameters)  p->handler = h;
        for (auto& p : outputs)     p->handler = h;
    }

    std::vector<std::shared_ptr<Parameter>> outputs;
    std::vector<std::shared_ptr<Parameter>> parameters;
    VoiceIndexHandler* handler = nullptr;
    std::array<VoiceSlots, (size_t) NV> voices {};
    bool hasVoiceParameters = false;

private:
    Parameter* findByFirstZone (float* zone) const noexcept
    {
        for (auto& p : parameters)
            if (p->zones[0] == zone)
                return p.get();

        return nullptr;
    }

    void addInput (int kind, const char* label, float* zone, float init, float mn, float mx, float step)
    {
        const auto isFreq = std::strcmp (label, "freq") == 0;
        const auto isGate = std::strcmp (label, "gate") == 0;
        const auto isGain = std::strcmp (label, "gain") == 0;

        if (isFreq || isGate || isGain)
        {
            bool stored = false;

            forEachVoiceInScope<NV> (handler, [&] (int i)
            {
                auto& s = voices[(size_t) i];
                auto& slot = isFreq ? s.freq : (isGate ? s.gate : s.gain);

                if (! stored && slot == nullptr)
                {
                    slot = zone;
                    stored = true;
                }
            });

            hasVoiceParameters = true;
        }

        auto& p = addTo (parameters, kind, label, zone, init, mn, mx, step);

        for (auto it = pendingStyles.begin(); it != pendingStyles.end();)
        {
            if (it->first == zone)
            {
                applyStyle (p, it->second);
                it = pendingStyles.erase (it);
            }
            else
                ++it;
        }
    }

    Parameter& addTo (std::vector<std::shared_ptr<Parameter>>& list, int kind, const char* label,
                      float* zone, float init, float mn, float mx, float step)
    {
        for (auto& p : list)
        {
            if (p->label == label)
            {
                if (auto** free = p->findFreeZone())
                {
                    *free = zone;
                    return *p;
                }
            }
        }

        list.push_back (std::make_shared<Parameter> (kind, label, zone, init, mn, mx, step));
        list.back()->handler = handler;
        return *list.back();
    }

    std::vector<std::pair<float*, std::string>> pendingStyles;
};

} // namespace lattix::faust
