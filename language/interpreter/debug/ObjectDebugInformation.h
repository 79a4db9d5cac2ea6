#pragma once

#include "language/interpreter/debug/DebugInformationBase.h"

namespace orvo
{

/** A debug entry that shows one debuggable object as it is: name, type, value and children all
    come from the object, held by weak reference, so that an entry a view keeps after the object
    went answers like an entry without object.
*/
class ObjectDebugInformation  : public DebugInformationBase
{
public:
    /** A type number of 0 or more is shown as it is; a negative one asks the object. */
    ObjectDebugInformation (DebugableObjectBase* object, int typeNumber = -1);

    int getType() const override;

    /** The object's instance name, or empty once it is gone. */
    juce::String getCodeToInsert() const override;

    DebugableObjectBase* getObject() override                  { return obj.get(); }
    DebugableObjectBase* getDebugableObject() override         { return obj.get(); }

private:
    juce::WeakReference<DebugableObjectBase> obj;
    const int type;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectDebugInformation)
};

} // namespace orvo
