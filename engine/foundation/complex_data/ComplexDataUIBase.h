#pragma once

#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvo
{

/** The common base of the editable data objects that modules, nodes and scripts share with the
    components that show them: tables, slider packs, audio files, filter coefficients and
    display buffers.

    It gives each of them a notifier for typed change events, a read-write lock that guards the
    data against the audio thread (writers take it for writing, the audio thread for reading),
    an optional undo manager for edits and weak-reference support. Code that changes the data
    takes the data lock for writing and sends the change event after releasing it.
*/
class ComplexDataUIBase  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexDataUIBase>;

    //==============================================================================
    /** The interface of the components that edit a complex data object. */
    class EditorBase
    {
    public:
        virtual ~EditorBase();

        /** Attaches the editor to a data object, detaching it from the previous one. */
        virtual void setComplexDataUIBase (ComplexDataUIBase* newData) = 0;

        /** Makes this look-and-feel current (and, with shouldOwn, the one the editor owns and
            deletes); an editor that is a component also uses it for drawing. An editor that is
            a component should reset its look-and-feel before the owned one goes away.
        */
        virtual void setSpecialLookAndFeel (juce::LookAndFeel* laf, bool shouldOwn = false);

        juce::LookAndFeel* getSpecialLookAndFeel() const noexcept   { return currentLookAndFeel; }

        /** Shows an editor at a fixed preferred size in the debugger's stacked views: it owns
            the editor component and gives it its whole area.
        */
        template <typename EditorType, int preferredWidth = 200, int preferredHeight = 100>
        class PrefferedSizeWrapper  : public juce::Component
        {
        public:
            explicit PrefferedSizeWrapper (std::unique_ptr<EditorType> editorToOwn)
                : editor (std::move (editorToOwn))
            {
                if (editor != nullptr)
                    addAndMakeVisible (*editor);

                setSize (preferredWidth, preferredHeight);
            }

            void resized() override
            {
                if (editor != nullptr)
                    editor->setBounds (getLocalBounds());
            }

            EditorType* getEditor() const noexcept      { return editor.get(); }

        private:
            std::unique_ptr<EditorType> editor;
        };

    private:
        std::unique_ptr<juce::LookAndFeel> ownedLookAndFeel;
        juce::LookAndFeel* currentLookAndFeel = nullptr;
    };

    //==============================================================================
    /** Told when the data object of a slot is replaced by another. */
    class SourceListener
    {
    public:
        virtual ~SourceListener();

        virtual void sourceHasChanged (ComplexDataUIBase* oldSource, ComplexDataUIBase* newSource) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SourceListener)
    };

    //==============================================================================
    /** Follows which data object a slot currently refers to and announces each change to its
        listeners before it takes the new object. A change may come on any thread: a listener
        is called only while it is listed, and removing it waits for a call in progress, so a
        listener that leaves before its members go is never called half destroyed.
    */
    class SourceWatcher
    {
    public:
        SourceWatcher() = default;

        void setNewSource (ComplexDataUIBase* newSource);

        ComplexDataUIBase* getCurrentSource() const;

        /** Adds a listener unless it is listed already. */
        void addSourceListener (SourceListener* l);

        /** Adds a listener made for knownSource, and tells it at once of the current source when
            that is another one: under the lock of later changes, so that none is missed between
            the listener's making and its listing.
        */
        void addSourceListener (SourceListener* l, ComplexDataUIBase* knownSource);

        /** Removes every entry of this listener. */
        void removeSourceListener (SourceListener* l);

    private:
        juce::CriticalSection mutable listenerLock;
        juce::Array<juce::WeakReference<SourceListener>> listeners;
        juce::WeakReference<ComplexDataUIBase> currentSource;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceWatcher)
    };

    //==============================================================================
    ComplexDataUIBase();
    ~ComplexDataUIBase() override;

    /** Sets the pooled updater that delivers asynchronous events; once set it cannot be
        replaced.
    */
    virtual void setGlobalUIUpdater (PooledUIUpdater* updater);

    /** Restores the data from its string form; the kinds define the form. */
    virtual bool fromBase64String (const juce::String& b64) = 0;

    /** The data in its string form. */
    virtual juce::String toBase64String() const = 0;

    //==============================================================================
    ComplexDataUIUpdaterBase& getUpdater() noexcept         { return notifier; }
    SpinReadWriteLock& getDataLock() const noexcept         { return dataLock; }

    void setUndoManager (juce::UndoManager* um) noexcept    { undoManager = um; }

    /** The undo manager when the caller wants to record the edit and one is set, else null
        (the caller then applies the edit directly).
    */
    juce::UndoManager* getUndoManager (bool useUndoManager) const noexcept
    {
        return useUndoManager ? undoManager : nullptr;
    }

    /** Reports a display position (a playback or ruler position). Audio thread: wait-free, no
        lock, no allocation; the next tick of the updater delivers it unless a content change
        is waiting, which then goes first.
    */
    void setDisplayedValue (float newPosition) noexcept     { notifier.postDisplayValue (newPosition); }

private:
    ComplexDataUIUpdaterBase notifier;
    mutable SpinReadWriteLock dataLock;
    juce::UndoManager* undoManager = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComplexDataUIBase)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexDataUIBase)
};

} // namespace orvo
