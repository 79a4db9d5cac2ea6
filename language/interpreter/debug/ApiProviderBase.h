#pragma once

#include "language/interpreter/debug/DebugInformationBase.h"
#include "engine/foundation/notification/LambdaBroadcaster.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <map>

namespace orvo
{

class JavascriptCodeEditor;

/** Whatever lists debug entries for the script views: the script engine. The views never hold
    a provider; they connect to its Holder (the engine's owner) and ask it for the provider each
    time, so that a recompiled engine is found again.
*/
class ApiProviderBase
{
public:
    virtual ~ApiProviderBase() = default;

    //==============================================================================
    virtual int getNumDebugObjects() const = 0;
    virtual DebugInformationBase::Ptr getDebugInformation (int index) = 0;

    /** The badge of an entry type in the views; white "U" unless the provider knows better. */
    virtual void getColourAndLetterForType (int type, juce::Colour& colour, char& letter);

    /** "type name: value" of the object the token names, or empty. */
    virtual juce::String getHoverText (const juce::String& token);

    /** The first listed object whose object or instance name is the token, passing over those
        hidden from lookup; null for an empty token or none.
    */
    virtual DebugableObjectBase* getDebugObject (const juce::String& token);

    //==============================================================================
    /** The documentation of an API method for the autocomplete: in multi-line form name,
        arguments, description and return type under headings; in single-line form the
        description and, when there is one, the return type.
    */
    static juce::AttributedString createDocumentationText (const juce::ValueTree& methodTree,
                                                           const juce::String& className,
                                                           bool multiLine,
                                                           juce::Colour textColour);

    /** The text a completion inserts for a method: "Class.method(args)", or a function block
        for the four callback setters.
    */
    static juce::String createCodeToInsert (const juce::ValueTree& methodTree, const juce::String& className);

    class ApiComponentBase;

    //==============================================================================
    /** The owner of a provider (a script processor, a dialog's state), through which the views
        reach it: it keeps the connected views and tells them when the provider was rebuilt or
        cleared, and guards the entries with a read-write lock while a compilation replaces them.
    */
    class Holder
    {
    public:
        Holder() = default;
        virtual ~Holder();

        //==============================================================================
        virtual ApiProviderBase* getProviderBase() = 0;
        virtual void* getOwnerObject()                                              { return nullptr; }
        virtual int getCodeFontSize() const                                         { return 15; }

        // Editor hooks: the script code editor calls them; no owner in this system uses them.
        virtual void setCurrentEditor (JavascriptCodeEditor* editor, juce::CodeDocument::Position caret)  { juce::ignoreUnused (editor, caret); }
        virtual JavascriptCodeEditor* getCurrentEditor()                            { return nullptr; }
        virtual juce::ValueTree getApiTree()                                        { return {}; }
        virtual void goToDefinition (const juce::String& token, const juce::String& namespaceText)   { juce::ignoreUnused (token, namespaceText); }

        /** Tells every registered view that still exists, in order, that the provider was rebuilt. */
        virtual void notifyComponentsRebuilt();

        virtual bool handleEditorKeyPress (const juce::KeyPress& key, JavascriptCodeEditor* editor)    { juce::ignoreUnused (key, editor); return false; }
        virtual void addEditorMenuItems (juce::PopupMenu& m, JavascriptCodeEditor* editor, const juce::MouseEvent& e)  { juce::ignoreUnused (m, editor, e); }
        virtual bool performEditorMenuAction (int menuItemId, JavascriptCodeEditor* editor)           { juce::ignoreUnused (menuItemId, editor); return false; }
        virtual void paintOverEditor (int snippetId, juce::Graphics& g, JavascriptCodeEditor* editor) { juce::ignoreUnused (snippetId, g, editor); }
        virtual void editorMouseDown (int snippetId, JavascriptCodeEditor* editor, const juce::MouseEvent& e)  { juce::ignoreUnused (snippetId, editor, e); }

        /** The same as notifyComponentsRebuilt for a provider that was cleared (a compilation starts). */
        void notifyComponentsCleared();

        //==============================================================================
        juce::ReadWriteLock& getDebugLock() noexcept                                { return debugLock; }
        bool isWriteLockActive() const noexcept                                     { return writeLockActive; }

        /** Holds the debug lock for writing; nested scopes restore the enclosing one's flag. */
        struct ScopedDebugWriteLock
        {
            explicit ScopedDebugWriteLock (Holder& h);
            ~ScopedDebugWriteLock();

        private:
            Holder& holder;
            const bool wasActive;

            JUCE_DECLARE_NON_COPYABLE (ScopedDebugWriteLock)
        };

        //==============================================================================
        /** Components repainted together, asynchronously, when the update value changes. */
        void addRepaintListener (juce::Component* c);
        void removeRepaintListener (juce::Component* c);

        struct RepaintUpdater  : public juce::AsyncUpdater
        {
            /** Triggers a repaint only when the value differs from the last one. */
            void update (int newValue);
            void handleAsyncUpdate() override;

            int value = 0;
            juce::Array<juce::WeakReference<juce::Component>> components;
        };

        RepaintUpdater& getRepaintUpdater() noexcept                                { return repaintUpdater; }

        /** The registered views, in order; entries of deleted views read null. */
        int getNumRegisteredComponents() const noexcept                             { return registeredComponents.size(); }

        //==============================================================================
        // For the owner's use; nothing in the script views sends or listens.
        std::map<int, double> valueMap;
        LambdaBroadcaster<DebugInformationBase*, std::map<int, double>*> debugValueBroadcaster;

    private:
        friend class ApiComponentBase;
        using ComponentRef = juce::WeakReference<ApiComponentBase>::SharedPointer;

        juce::ReadWriteLock debugLock;
        // Set by a compile before it waits for the lock: views read it on other threads.
        std::atomic<bool> writeLockActive { false };
        juce::ReferenceCountedArray<ComponentRef> registeredComponents;
        RepaintUpdater repaintUpdater;

        JUCE_DECLARE_WEAK_REFERENCEABLE (Holder)
    };

    //==============================================================================
    /** A view connected to a Holder: it registers on construction and deregisters on
        destruction, and hears of rebuilds and clears.
    */
    class ApiComponentBase
    {
    public:
        explicit ApiComponentBase (Holder* h);
        virtual ~ApiComponentBase();

        virtual void providerWasRebuilt()                                           {}
        virtual void providerCleared()                                              {}

        /** The Holder's provider, or null when the Holder is gone. */
        ApiProviderBase* getProvider() const;
        Holder* getHolder() const noexcept                                          { return holder.get(); }

        /** Deregisters from the current Holder and registers with the new one. */
        void setHolderOfComponent (Holder* newHolder);

    private:
        void registerAt (Holder* h);
        void deregisterFrom (Holder* h);

        juce::WeakReference<Holder> holder;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ApiComponentBase)
    };
};

} // namespace orvo
