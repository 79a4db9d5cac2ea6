#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** An invisible element that writes fixed or computed values into the global state when its
    page is built.
*/
class Constants  : public Dialog::PageBase
{
public:
    Constants (Dialog& rootDialog, int width, const juce::var& infoObject);

    virtual juce::String getDescription() const = 0;
    virtual void loadConstants() = 0;

    void postInit() override   { loadConstants(); }
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }
    void paint (juce::Graphics& g) override;

    /** Logs the value and stores it in the global state under the id. */
    void writeConstant (const juce::Identifier& constantId, const juce::var& value);

    /** True for a name that stays one folder (or file) below the folder it is added to. */
    static bool isPlainName (const juce::String& name);
};

/** The operating system the program was built for, as flags, a number and a text. */
class OperatingSystem  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("OperatingSystem"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "Operating System"; }
    void loadConstants() override;
};

/** The standard plug-in folders below the system's programs folder. */
class PluginDirectories  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("PluginDirectories"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "Plugin Directories"; }
    void loadConstants() override;
};

/** The project's company, product and version. */
class ProjectInfo  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("ProjectInfo"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "Project Info"; }
    void loadConstants() override;
};

/** Adds a log file to the state. */
class FileLogger  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("FileLogger"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "Project Info"; }
    void loadConstants() override;
};

/** Stores the files or folders of a folder as its value. */
class DirectoryScanner  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("DirectoryScanner"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "Directory Scanner"; }
    void loadConstants() override;
};

/** Values remembered in a settings file of the company's folder: read when the page is
    built, written back when it is submitted.
*/
class PersistentSettings  : public Constants
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("PersistentSettings"); return id; }
    using Constants::Constants;
    juce::String getDescription() const override   { return "PersistentSettings"; }
    void loadConstants() override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    /** The settings file, or none without a usable company (and product, with UseProject). */
    juce::File getSettingFile() const;

    const juce::NamedValueSet& getValues() const noexcept   { return values; }

private:
    juce::NamedValueSet defaultValues, values;
};

} // namespace orvo::multipage::factory
