#pragma once

#include "ui/multipage/elements/Action.h"

namespace orvo::multipage::factory
{

/** Checks, deletes, copies, moves, reads or writes one file, or only logs what it would do.
    It never deletes a root folder, the home folder or a folder above it, nor one of the
    system's well-known folders.
*/
class FileAction  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("FileAction"); return id; }

    using ImmediateAction::ImmediateAction;

    juce::String getDescription() const override   { return "FileAction"; }
    juce::Result onAction() override;

    static juce::StringArray getActionTypeNames();

    /** True for folders no dialog may delete. */
    static bool isProtectedFolder (const juce::File& f);
};

/** Stores a well-known folder plus a relative path as an absolute path under its ID. */
class RelativeFileLoader  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("RelativeFileLoader"); return id; }

    using ImmediateAction::ImmediateAction;

    juce::String getDescription() const override   { return "FileLoader"; }
    bool usesStateCondition() const override   { return false; }
    juce::Result onAction() override;

    static juce::StringArray getLocationNames();

    /** The user's application-data folder / Company / ProjectName, or none when either name
        is empty or not a plain folder name.
    */
    static juce::File getProjectAppDataDirectory (const Dialog& d);
};

/** Writes its state text into the link file of the project's application-data folder. */
class AppDataFileWriter  : public ImmediateAction
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("AppDataFileWriter"); return id; }

    AppDataFileWriter (Dialog& rootDialog, int width, const juce::var& infoObject);

    juce::String getDescription() const override   { return "writeAppDataFile(" + id.toString() + ")"; }
    bool usesStateCondition() const override   { return false; }
    juce::Result onAction() override;
    void paint (juce::Graphics& g) override;

    const juce::File& getTargetFile() const noexcept   { return targetFile; }

private:
    juce::File targetFile;
};

} // namespace orvo::multipage::factory
