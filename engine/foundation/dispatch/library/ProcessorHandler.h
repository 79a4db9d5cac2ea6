#pragma once

#include "engine/foundation/dispatch/Listener.h"

#include <functional>

namespace orvo::dispatch::library
{

class Processor;

/** The source manager of the module tree, with the id "modules".

    The main controller creates it right after the dispatch root; every module's dispatch
    source registers with it. Its nested listeners are how controls, parameter wrappers and
    script objects hear of a module's bypass, attribute and other changes.
*/
class ProcessorHandler  : public SourceManager,
                          public ListenerOwner
{
public:
    static constexpr const char* modulesId = "modules";

    explicit ProcessorHandler (RootObject& root);
    ~ProcessorHandler() override;

    //==============================================================================
    /** Calls its function with the module's source and its new bypass state. */
    class BypassListener  : public Listener
    {
    public:
        using Callback = std::function<void (library::Processor*, bool bypassed)>;

        BypassListener (RootObject& root, ListenerOwner* owner, Callback f);
        ~BypassListener() override;

        void slotChanged (const EventData& e) override;

    private:
        const Callback callback;
    };

    /** Calls its function with the module's source and the index of each changed attribute. */
    class AttributeListener  : public Listener
    {
    public:
        using Callback = std::function<void (library::Processor*, juce::uint16 attributeIndex)>;

        AttributeListener (RootObject& root, ListenerOwner* owner, Callback f);
        ~AttributeListener() override;

        void slotChanged (const EventData& e) override;

    private:
        const Callback callback;
    };

    /** Calls its function with the module's source when an "other" change arrives, of any
        kind (filter 0) or only of the filter's kind. A listener for one kind registers with
        addSingleSlot for that kind on the "other" sender.
    */
    class OtherChangeListener  : public Listener
    {
    public:
        using Callback = std::function<void (library::Processor*)>;

        OtherChangeListener (RootObject& root, ListenerOwner* owner, Callback f, juce::uint8 kindFilter = 0);
        ~OtherChangeListener() override;

        void slotChanged (const EventData& e) override;

    private:
        const Callback callback;
        const juce::uint8 kindFilter;
    };

    //==============================================================================
    /** Registers the listener for the module's bypass changes. */
    void addBypassListener (library::Processor& p, Listener& l, DispatchType type);

    /** Removes the listener's registrations with all three of the module's queues. */
    void removeBypassListener (library::Processor& p, Listener& l);

    /** Registers the listener for the listed attributes: one registration per attribute sender
        involved, a single slot or a slot set. Indexes whose sender doesn't exist are skipped.
    */
    void addAttributeListener (library::Processor& p, Listener& l, const juce::uint16* attributeIndexes,
                               int count, DispatchType type);

    void removeAttributeListener (library::Processor& p, Listener& l, DispatchType type);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorHandler)
};

} // namespace orvo::dispatch::library
