#include "ui/controls/GlobalLookAndFeelReset.h"

#include "engine/main_controller/MainController.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/controls/ProjectDocDatabaseHolder.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <mutex>

namespace orvo
{

namespace
{
    // The test is set on a script's thread while the message thread may reset a look: it is
    // read and written whole under this lock, and called outside it.
    std::mutex& getTestLock()
    {
        static std::mutex lock;
        return lock;
    }

    GlobalLookAndFeelReset::ScriptedLookAndFeelTest& getTest()
    {
        static GlobalLookAndFeelReset::ScriptedLookAndFeelTest test;
        return test;
    }

    GlobalLookAndFeelReset::ScriptedLookAndFeelTest copyTest()
    {
        const std::lock_guard<std::mutex> sl (getTestLock());
        return getTest();
    }

    struct GlobalLookAndFeelControllerHooks  : public MainController::LookAndFeelHooks
    {
        std::unique_ptr<juce::LookAndFeel> createGlobalLookAndFeel (MainController& mc) const override
        {
            auto laf = std::make_unique<GlobalOrvoLookAndFeel>();
            laf->setComboBoxFont (mc.getGlobalFont());
            return laf;
        }

        void setGlobalLookAndFeel (MainController& mc, juce::Component& component) const override
        {
            component.setLookAndFeel (mc.getGlobalLookAndFeel());
            GlobalOrvoLookAndFeel::setDefaultColours (component);
        }

        void resetGlobalLookAndFeel (MainController& mc, juce::Component* component) const override
        {
            GlobalLookAndFeelReset::resetGlobalLookAndFeel (mc, component);
        }

        void globalFontChanged (MainController& mc) const override
        {
            // The look-and-feel is drawn from on the message thread, so the font is set there.
            auto apply = [] (MainController& c)
            {
                if (auto* laf = dynamic_cast<GlobalOrvoLookAndFeel*> (c.getGlobalLookAndFeel()))
                    laf->setComboBoxFont (c.getGlobalFont());
            };

            if (juce::MessageManager::existsAndIsCurrentThread())
            {
                apply (mc);
                return;
            }

            juce::MessageManager::callAsync ([weak = juce::WeakReference<MainController> (&mc), apply]
            {
                if (auto* c = weak.get())
                    apply (*c);
            });
        }
    };
}

void GlobalLookAndFeelReset::installControllerHooks()
{
    static const GlobalLookAndFeelControllerHooks hooks;
    MainController::setLookAndFeelHooks (&hooks);
}

void GlobalLookAndFeelReset::setScriptedLookAndFeelTest (ScriptedLookAndFeelTest test)
{
    {
        const std::lock_guard<std::mutex> sl (getTestLock());
        std::swap (getTest(), test);
    }
}

void GlobalLookAndFeelReset::resetGlobalLookAndFeel (MainController& mc, juce::Component* root)
{
    mc.setCurrentScriptLookAndFeelObject (nullptr);

    auto newLaf = std::make_unique<GlobalOrvoLookAndFeel>();
    newLaf->setComboBoxFont (mc.getGlobalFont());

    auto* previous = mc.getGlobalLookAndFeel();
    const auto isScripted = copyTest();

    ProjectDocDatabaseHolder::callRecursive (root, [&] (juce::Component* c)
    {
        auto& current = c->getLookAndFeel();
        const bool scripted = isScripted && isScripted (current);

        // A component still drawn by the previous global look-and-feel would be left with a
        // deleted one, and fall back to JUCE's own look: it takes the new one as well.
        const bool usesPrevious = previous != nullptr && &current == previous;

        if (! scripted && ! usesPrevious)
            return;

        if (scripted && dynamic_cast<MacroControlledObject*> (c) != nullptr)
        {
            c->setLookAndFeel (previous);
            GlobalOrvoLookAndFeel::setDefaultColours (*c);
        }

        c->setLookAndFeel (newLaf.get());
    });

    // The previous one goes only now, when no component of the tree draws with it.
    mc.replaceGlobalLookAndFeel (std::move (newLaf));
}

} // namespace orvo
