#pragma once

#include "ui/multipage/PageBase.h"

namespace orvo::multipage
{

/** The content a host puts into a placeholder; it is always also a juce::Component. */
struct PlaceholderContentBase
{
    PlaceholderContentBase (Dialog& d, const juce::var& description)   : rootDialog (d), infoObject (description) {}
    virtual ~PlaceholderContentBase() = default;

    virtual void postInit() = 0;
    virtual juce::Result checkGlobalState (const juce::var& globalState) = 0;

    Dialog& rootDialog;
    juce::var infoObject;
};

namespace factory
{

/** What a placeholder shows when the dialog supplies nothing: the component the state's
    creator makes for the content type, or a framed note.
*/
class DummyContent  : public juce::Component,
                      public PlaceholderContentBase
{
public:
    DummyContent (Dialog& d, const juce::var& description);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void postInit() override;
    juce::Result checkGlobalState (const juce::var&) override   { return juce::Result::ok(); }

    juce::Component* getOwnedComponent() const noexcept   { return ownedComponent.get(); }

private:
    std::unique_ptr<juce::Component> ownedComponent;
    juce::String contentType;
};

/** A place on the page for a component the host supplies by its ContentType. */
template <typename DefaultContent>
class Placeholder  : public Dialog::PageBase
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Placeholder"); return id; }

    Placeholder (Dialog& d, int width, const juce::var& description);
    ~Placeholder() override;

    void resized() override   { PageBase::resized(); }
    void postInit() override   { content->postInit(); }
    juce::Result checkGlobalState (const juce::var& globalState) override   { return content->checkGlobalState (globalState); }

    PlaceholderContentBase& getContent() const noexcept   { return *content; }

private:
    std::unique_ptr<PlaceholderContentBase> content;
};

/** Shows a description's type name on a red bar; no description makes one by name. */
class Type  : public Dialog::PageBase
{
public:
    Type (Dialog& d, int width, const juce::var& description);

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::Result checkGlobalState (const juce::var&) override;
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;

private:
    juce::String typeName;
    juce::Path icon;
};

} // namespace factory
} // namespace orvo::multipage
