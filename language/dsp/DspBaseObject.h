#pragma once

#include <cstddef>

namespace orvo
{

/** The interface of a DSP module that scripts drive through a DSP instance: the modules built
    into the instrument and those a dynamic library makes implement it.

    This header is all a dynamic library needs: it depends on nothing else, so a library built
    apart from the instrument can implement it with the same compiler. Parameters are addressed
    by index; processBlock() works in place on one or two channels and must not allocate.
*/
class DspBaseObject
{
public:
    virtual ~DspBaseObject() = default;

    virtual void prepareToPlay (double sampleRate, int samplesPerBlock) = 0;
    virtual void processBlock (float** data, int numChannels, int numSamples) = 0;

    virtual int getNumParameters() const = 0;
    virtual float getParameter (int index) const = 0;
    virtual void setParameter (int index, float newValue) = 0;

    /** The text of a text parameter and its length in bytes, or null (the length then stays as
        the caller set it).
    */
    virtual const char* getStringParameter (int index, size_t& textLength)   { (void) index; (void) textLength; return nullptr; }
    virtual void setStringParameter (int index, const char* text, size_t textLength) { (void) index; (void) text; (void) textLength; }

    //==============================================================================
    // The declaration order below is the slot order a separately built library relies on.
    virtual int getNumConstants() const                                  { return 0; }

    /** The name of a constant (UTF-8, null-terminated), or null. It hands back a pointer rather
        than filling a caller's buffer, because such a buffer would come without a size.
    */
    virtual const char* getConstantName (int index) const               { (void) index; return nullptr; }

    /** A buffer the module owns: its samples and their count. */
    virtual bool getConstant (int index, float*& data, int& size)       { (void) index; (void) data; (void) size; return false; }

    virtual bool getConstant (int index, const char*& text) const       { (void) index; (void) text; return false; }

    /** By default every parameter index is an integer constant holding itself, so a module
        that names its constants after its parameters gives scripts their indices.
    */
    virtual bool getConstant (int index, int& value) const
    {
        if (index < 0 || index >= getNumParameters())
            return false;

        value = index;
        return true;
    }

    virtual bool getConstant (int index, float& value) const            { (void) index; (void) value; return false; }
};

} // namespace orvo

/** The entry points a dynamic DSP library exports by these names (C linkage):

    int initialise (const char* initialisationText);       // 0 when the library is ready
    orvo::DspBaseObject* createDspObject (const char* name); // null for an unknown name
    void destroyDspObject (orvo::DspBaseObject* module);
    const char* const* getModuleList();                     // names, ended by a null pointer
*/
