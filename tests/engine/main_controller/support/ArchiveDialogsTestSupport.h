#pragma once

#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::testing
{

/** The instrument's window for the sample-data dialogs: it names the controller they use. */
struct ArchiveTestWindow  : public juce::Component,
                            public ModalBaseWindow
{
    explicit ArchiveTestWindow (MainController& controllerToUse)
        : controller (controllerToUse)
    {
        setSize (600, 400);
    }

    using ModalBaseWindow::isCurrentlyModal;

    MainController* getMainControllerToUse() override               { return &controller; }
    const MainController* getMainControllerToUse() const override   { return &controller; }

    MainController& controller;
};

/** Points the product's names and application-data folder at a company of its own, and
    removes that folder again.
*/
struct ArchiveScopedAppData
{
    ArchiveScopedAppData()
    {
        auto info = previous;
        info.companyName = "orvo-archive-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = "Test Product";
        info.versionString = "1.0.0";
        ProjectInfo::set (info);
    }

    ~ArchiveScopedAppData()
    {
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    const ProjectInfo previous = ProjectInfo::get();
};

/** Answers every message window while it lives and records its title and text. */
struct ArchiveRecordedMessages
{
    ArchiveRecordedMessages()
    {
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& message)
        {
            titles.add (title);
            messages.add (message);
            return juce::var (true);
        });
    }

    ~ArchiveRecordedMessages()
    {
        MessageWithIcon::setAnswerProvider ({});
    }

    // Only the message thread shows windows, so no lock is needed.
    juce::StringArray titles, messages;
};

/** A temporary folder with a random name. */
struct ArchiveTempFolder
{
    ArchiveTempFolder()     { folder.createDirectory(); }
    ~ArchiveTempFolder()    { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("orvo_archive_dialog_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

} // namespace orvo::testing
