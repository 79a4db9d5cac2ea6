#pragma once

/*  The interface of the DSP classes that the Faust compiler generates for this engine
    (`-scn ::faust::dsp`), and the two interfaces through which such a class describes its
    controls and its metadata. The generated classes use the names as given here.
*/

namespace faust
{

/** Receives one descriptive key/value entry of a DSP class per call. */
struct Meta
{
    virtual ~Meta() = default;
    virtual void declare (const char* key, const char* value) = 0;
};

struct Soundfile;

/** The control-building interface of a DSP object, for one sample type. A zone is the address
    of the field inside the DSP object that holds the control's current value.
*/
template <typename Real>
struct UIReal
{
    virtual ~UIReal() = default;

    virtual void openTabBox (const char* label) = 0;
    virtual void openHorizontalBox (const char* label) = 0;
    virtual void openVerticalBox (const char* label) = 0;
    virtual void closeBox() = 0;

    virtual void addButton (const char* label, Real* zone) = 0;
    virtual void addCheckButton (const char* label, Real* zone) = 0;
    virtual void addVerticalSlider (const char* label, Real* zone, Real init, Real min, Real max, Real step) = 0;
    virtual void addHorizontalSlider (const char* label, Real* zone, Real init, Real min, Real max, Real step) = 0;
    virtual void addNumEntry (const char* label, Real* zone, Real init, Real min, Real max, Real step) = 0;

    virtual void addHorizontalBargraph (const char* label, Real* zone, Real min, Real max) = 0;
    virtual void addVerticalBargraph (const char* label, Real* zone, Real min, Real max) = 0;

    virtual void addSoundfile (const char* label, const char* fileName, Soundfile** soundFile) = 0;

    /** Attaches a key/value pair to the control of the zone, before its add call; a null zone
        belongs to the group opened next.
    */
    virtual void declare (Real* zone, const char* key, const char* value) {}

    virtual int sizeOfFAUSTFLOAT() { return (int) sizeof (Real); }
};

/** The control interface of the single-precision classes. */
struct UI  : public UIReal<float>
{
};

/** A generated DSP class: made by its constructor (nothing initialised), initialised with a
    sample rate, then run block by block with `compute` on the audio thread.
*/
class dsp
{
public:
    virtual ~dsp() = default;

    virtual int getNumInputs() = 0;
    virtual int getNumOutputs() = 0;
    virtual void buildUserInterface (UI* ui) = 0;
    virtual int getSampleRate() = 0;
    virtual void init (int sampleRate) = 0;
    virtual void instanceInit (int sampleRate) = 0;
    virtual void instanceConstants (int sampleRate) = 0;
    virtual void instanceResetUserInterface() = 0;
    virtual void instanceClear() = 0;
    virtual dsp* clone() = 0;
    virtual void metadata (Meta* m) = 0;

    virtual void control() {}
    virtual void frame (int /*count*/, float** /*inputs*/, float** /*outputs*/) {}

    /** The date (in microseconds) is not used. */
    virtual void compute (double /*date*/, int count, float** inputs, float** outputs)  { compute (count, inputs, outputs); }
    virtual void compute (int count, float** inputs, float** outputs) = 0;
};

} // namespace faust
