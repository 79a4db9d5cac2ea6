#include "ui/multipage/Dialog.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/multipage/Factory.h"
#include "ui/multipage/ModalPopup.h"
#include "ui/multipage/PageBase.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Container.h"
#include "ui/multipage/elements/DisplayElements.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Renderer.h"

namespace orvo::multipage
{

namespace
{
    using simple_css::ComponentStyleProperties;

    bool readsUseViewport (const juce::var& d)
    {
        return (bool) d[PropertyId::LayoutData].getProperty (PropertyId::UseViewport, true);
    }
}

Dialog::Dialog (const juce::var& descriptionData, State& s, bool addEmptyPage)
    : simple_css::HeaderContentFooter (readsUseViewport (descriptionData)),
      state (&s)
{
    s.registerDialog (this);

    description = DialogDescription::fromJSON (descriptionData, [&s] (const juce::String& name) { return s.loadFont (name); },
                                               addEmptyPage);

    headerImage = s.loadImage (description.properties[PropertyId::Image].toString());
    setStyleDataVariables();

    if (auto* list = description.pageListData.getArray())
    {
        const Factory factory;

        for (const auto& entry : *list)
        {
            if (auto record = factory.create (entry))
            {
                record->stateObject = s.getGlobalState();
                record->useGlobalState = true;
                pages.add (record);
            }
        }
    }

    auto& headerBox = getHeader();
    headerBox.addTextElement ({ "#title" }, description.properties[PropertyId::Header].toString());
    headerBox.addTextElement ({ "#subtitle" }, description.properties[PropertyId::Subtitle].toString());
    ComponentStyleProperties::writeSelectorsToProperties (totalProgress, { "#total-progress" });
    headerBox.addFlexItem (totalProgress);

    auto& footerBox = getFooter();
    ComponentStyleProperties::writeSelectorsToProperties (cancelButton, { "#cancel", ".nav-button" });
    ComponentStyleProperties::writeSelectorsToProperties (prevButton, { "#prev", ".nav-button" });
    ComponentStyleProperties::writeSelectorsToProperties (nextButton, { "#next", ".nav-button" });
    footerBox.addFlexItem (cancelButton);
    footerBox.addSpacer();
    footerBox.addFlexItem (prevButton);
    footerBox.addFlexItem (nextButton);

    nextButton.onClick = [this] { if (! finishing) navigate (true); };
    prevButton.onClick = [this] { navigate (false); };
    cancelButton.onClick = [this] { cancel(); };

    setWantsKeyboardFocus (true);
    setSize (description.positionInfo.width, description.positionInfo.height);
}

Dialog::~Dialog()
{
    popup.reset();
    currentPage.reset();

    if (auto* s = state.get())
        s->unregisterDialog (this);

    masterReference.clear();
}

juce::var Dialog::getPageData (int index) const
{
    return juce::isPositiveAndBelow (index, pages.size()) ? pages[index]->data : juce::var();
}

void Dialog::setStyleData (const MarkdownStyleData& newData)
{
    description.styleData = newData;
    setStyleDataVariables();
    repaint();
}

void Dialog::setStyleDataVariables()
{
    const auto cssColour = [] (juce::Colour col)
    {
        return "rgba(" + juce::String (col.getRed()) + "," + juce::String (col.getGreen()) + "," + juce::String (col.getBlue())
             + "," + juce::String (col.getFloatAlpha(), 3) + ")";
    };

    const auto& sd = description.styleData;
    juce::DynamicObject::Ptr variables (new juce::DynamicObject());
    variables->setProperty ("Font", sd.font.getTypefaceName());
    variables->setProperty ("FontSize", juce::String (sd.fontSize) + "px");
    variables->setProperty ("textColour", cssColour (sd.textColour));
    variables->setProperty ("headlineColour", cssColour (sd.headlineColour));
    variables->setProperty ("bgColour", cssColour (sd.bgColour));
    setDefaultVariables (variables);
}

//==============================================================================
void Dialog::loadStyleFromPositionInfo()
{
    if (auto* s = state.get())
    {
        auto collection = s->getStyleSheet (description.positionInfo.styleSheet, description.positionInfo.additionalStyle);
        update (collection);
    }
}

Dialog::PageInfo* Dialog::getPageInfo (int index) const
{
    return pages[index].get();
}

bool Dialog::refreshCurrentPage()
{
    auto* s = state.get();

    if (s == nullptr)
        return false;

    using Visibility = simple_css::FlexboxComponent::VisibleState;
    getFooter().childVisibility[&prevButton] = pages.size() < 2 ? Visibility { false, true, false }
                                                                  : Visibility { false, false, false };

    popup.reset();

    const auto numPages = pages.size();
    const auto index = s->getCurrentPageIndex() < 0 ? 0 : juce::jmin (s->getCurrentPageIndex(), numPages - 1);

    prevButton.setEnabled (index != 0);

    if (numPages > 1)
        progressValue = (double) index / (double) (numPages - 1);

    totalProgress.setTextToDisplay ("Step " + juce::String (index + 1) + " / " + juce::String (numPages));
    css.clearCache();

    logMessage (MessageType::Navigation, "Goto page " + juce::String (index + 1));

    {
        juce::var args[] = { index, s->getGlobalState() };
        s->callNativeFunction ("onPageLoad", juce::var::NativeFunctionArgs (juce::var(), args, 2));
    }

    auto* record = pages[index].get();
    currentPage.reset();

    if (record == nullptr)
        return false;

    currentPage = record->create (*this, getContent().getWidth());

    if (currentPage == nullptr)
        return false;

    getContentFlexbox().addFlexItem (*currentPage);
    currentPage->postInit();

    nextButton.setButtonText (numPages == s->getCurrentPageIndex() + 1 ? lastPageButtonText : juce::String ("Next"));
    currentPageBroadcaster.sendMessage (juce::sendNotificationSync, index);

    getBody().setCSS (css);
    resized();
    return true;
}

bool Dialog::navigate (bool forward)
{
    auto* s = state.get();

    if (s == nullptr)
        return false;

    const juce::ScopedValueSetter<bool> direction (navigatingForward, forward);

    setCurrentErrorElement (nullptr);
    repaint();

    const auto numPages = pages.size();
    const auto newIndex = juce::jlimit (0, numPages, s->getCurrentPageIndex() + (forward ? 1 : -1));

    if (! forward)
        nextButton.setEnabled (true);

    prevButton.setEnabled (newIndex != 0);

    if (forward && currentPage != nullptr)
    {
        const auto result = currentPage->check (s->getGlobalState());

        if (result.failed())
        {
            if (auto* error = getCurrentErrorElement())
                error->showFailureInModalHelp (result.getErrorMessage());

            return false;
        }

        const auto waiting = callRecursive<PageBase> (currentPage.get(), [] (PageBase* p) { return p->waitsForJob(); });

        if (waiting)
        {
            s->setNavigateOnFinish (true);
            nextButton.setEnabled (false);
            prevButton.setEnabled (false);
            return false;
        }
    }

    if (newIndex == numPages)
    {
        juce::var args[] = { true, s->getGlobalState() };
        s->callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2));

        if (finishCallback)
        {
            finishing = true;
            juce::WeakReference<Dialog> safeThis (this);

            juce::Timer::callAfterDelay (finishDelayMs, [safeThis]
            {
                if (auto* d = safeThis.get())
                    if (d->finishCallback)
                        d->finishCallback();
            });
        }

        return true;
    }

    s->setCurrentPageIndex (newIndex);
    return refreshCurrentPage();
}

void Dialog::setCurrentPage (int index)
{
    if (auto* s = state.get(); s != nullptr && index < pages.size())
    {
        s->setCurrentPageIndex (index);
        refreshCurrentPage();
    }
}

juce::Result Dialog::checkCurrentPage()
{
    setCurrentErrorElement (nullptr);

    if (currentPage == nullptr || state == nullptr)
        return juce::Result::fail ("No page");

    auto result = currentPage->check (state->getGlobalState());
    repaint();
    return result;
}

//==============================================================================
void Dialog::setCurrentErrorElement (PageBase* element)
{
    if (element == currentErrorElement.getComponent() || (element != nullptr && element->isWrapper()))
        return;

    if (auto* previous = dynamic_cast<PageBase*> (currentErrorElement.getComponent()))
        previous->changeClass (simple_css::Selector (".error"), false);

    currentErrorElement = element;

    if (element != nullptr)
        element->changeClass (simple_css::Selector (".error"), true);

    repaint();
}

Dialog::PageBase* Dialog::getCurrentErrorElement() const
{
    return dynamic_cast<PageBase*> (currentErrorElement.getComponent());
}

void Dialog::clearErrorIfCurrent (PageBase* element)
{
    if (element != nullptr && element == getCurrentErrorElement())
    {
        setCurrentErrorElement (nullptr);
        element->hideModalHelp();
    }
}

void Dialog::logMessage (MessageType type, const juce::String& text)
{
    if (auto* s = state.get())
        s->logMessage (type, text);
}

void Dialog::cancel()
{
    if (! description.positionInfo.confirmClose)
    {
        runFinishingSteps();
        return;
    }

    auto record = PageInfo::createInfo<factory::List>();

    for (const auto& [key, value] : factory::List (*this, 0, record->data).getDefaultProperties())
        record->data.getDynamicObject()->setProperty (key, value);

    auto& message = record->addChild<factory::MarkdownText> ({ { PropertyId::Text, description.positionInfo.closeMessage } });

    juce::WeakReference<Dialog> safeThis (this);
    message.setCustomCheckFunction ([safeThis] (PageBase&, const juce::var&)
    {
        if (auto* d = safeThis.get())
            d->runFinishingSteps();

        return juce::Result::ok();
    });

    showModalPopup (true, record);
}

void Dialog::runFinishingSteps()
{
    if (auto* s = state.get())
    {
        juce::var args[] = { false, s->getGlobalState() };
        s->callNativeFunction ("onFinish", juce::var::NativeFunctionArgs (juce::var(), args, 2));
    }

    if (finishCallback)
    {
        auto f = finishCallback;
        juce::MessageManager::callAsync (f);
    }
}

void Dialog::onStateFinished (int kind)
{
    if (kind == 2)
    {
        if (finishCallback)
            finishCallback();

        return;
    }

    if (kind != 3)
        return;

    auto f = std::move (finishCallback);
    finishCallback = nullptr;

    if (! f)
        return;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm != nullptr && mm->isThisTheMessageThread())
        f();
    else
        juce::MessageManager::callAsync (f);
}

juce::var Dialog::exportAsJSON() const
{
    if (auto* s = state.get())
        return description.toJSON (s->getGlobalState(), s->getAssets(), s->getRootDirectory());

    return description.toJSON ({}, {}, {});
}

std::pair<juce::Font, juce::Colour> Dialog::getDefaultFont (PageBase& element)
{
    if (auto* d = element.findParentDialog())
    {
        const auto& sd = d->getStyleData();
        return { sd.font.withHeight (sd.fontSize), sd.textColour };
    }

    return { juce::Font(), juce::Colour (0xffffffff) };
}

juce::var Dialog::getGlobalProperty (juce::Component& c, const juce::Identifier& id, const juce::var& defaultValue)
{
    auto* d = dynamic_cast<Dialog*> (&c);

    if (d == nullptr)
        d = c.findParentComponentOfClass<Dialog>();

    if (d == nullptr)
        return defaultValue;

    auto* s = d->getState();

    if (s == nullptr)
        return defaultValue;

    const auto globalState = s->getGlobalState();

    if (id.isNull())
        return globalState;

    if (auto* o = globalState.getDynamicObject())
        return o->hasProperty (id) ? o->getProperty (id) : defaultValue;

    return defaultValue;
}

State::Job::Ptr Dialog::getJobForElement (const juce::var& elementData) const
{
    if (auto* s = state.get())
        return s->getJob (elementData);

    return nullptr;
}

juce::var Dialog::getOrCreateChild (const juce::var& parent, const juce::Identifier& childId)
{
    if (childId.isNull())
        return parent;

    if (auto* o = parent.getDynamicObject())
    {
        if (! o->hasProperty (childId))
            o->setProperty (childId, juce::var (new juce::DynamicObject()));

        return o->getProperty (childId);
    }

    return parent;
}

//==============================================================================
void Dialog::paint (juce::Graphics& g)
{
    if (auto sheet = css.getWithAllStates (this, simple_css::Selector (simple_css::ElementType::Body)))
    {
        simple_css::Renderer r (this, stateWatcher);
        r.drawBackground (g, getLocalBounds().toFloat(), sheet);
    }
    else
    {
        g.fillAll (juce::Colour (0xffff0000));
    }
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::F5Key)
    {
        if (currentPage != nullptr && state != nullptr)
            currentPage->check (state->getGlobalState());

        if (auto* host = findParentComponentOfClass<ComponentWithSideTab>())
            host->refreshSideTab();

        return true;
    }

    if (key == juce::KeyPress::escapeKey && popup != nullptr)
    {
        popup->dismiss();
        return true;
    }

    if (key == juce::KeyPress::returnKey)
    {
        if (popup != nullptr)
            return popup->keyPressed (key);

        if (nextButton.isEnabled() && nextButton.isVisible())
        {
            juce::Component::SafePointer<juce::TextButton> next (&nextButton);
            juce::MessageManager::callAsync ([next] { if (auto* b = next.getComponent()) b->triggerClick(); });
        }

        return true;
    }

    return false;
}

//==============================================================================
std::vector<juce::Component*> Dialog::TabTraverser::getAllComponents (juce::Component* parent)
{
    std::vector<juce::Component*> result;

    callRecursive<juce::Component> (parent, [&result] (juce::Component* c)
    {
        if (c->getWantsKeyboardFocus() && c->isEnabled())
            result.push_back (c);

        return false;
    });

    return result;
}

juce::Component* Dialog::TabTraverser::getNextComponent (juce::Component* current)
{
    const auto all = getAllComponents (&dialog);
    auto found = current == nullptr;

    for (auto* c : all)
    {
        if (found && c != current)
            return c;

        found = found || c == current;
    }

    return nullptr;
}

juce::Font Dialog::DialogDataProvider::loadFont (const juce::String&, const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadFont (url);

    return juce::Font (13.0f);
}

juce::String Dialog::DialogDataProvider::importStyleSheet (const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadText (url, true);

    return {};
}

juce::Image Dialog::DialogDataProvider::loadImage (const juce::String& url)
{
    if (auto* s = dialog.getState())
        return s->loadImage (url);

    return {};
}

std::unique_ptr<juce::ComponentTraverser> Dialog::createKeyboardFocusTraverser()
{
    return std::make_unique<TabTraverser> (*this);
}

simple_css::StyleSheet::Collection::DataProvider* Dialog::createDataProvider()
{
    return new DialogDataProvider (*this);
}

juce::Path Dialog::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "close")
    {
        p.addLineSegment ({ 0.0f, 0.0f, 10.0f, 10.0f }, 2.0f);
        p.addLineSegment ({ 10.0f, 0.0f, 0.0f, 10.0f }, 2.0f);
    }
    else if (name == "help")
    {
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        p.addEllipse (2.0f, 2.0f, 6.0f, 6.0f);
        p.addRectangle (4.3f, 5.5f, 1.4f, 2.5f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "add")
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (name == "edit")
    {
        p.addTriangle (0.0f, 10.0f, 0.0f, 7.0f, 3.0f, 10.0f);
        p.addQuadrilateral (1.0f, 6.0f, 7.0f, 0.0f, 10.0f, 3.0f, 4.0f, 9.0f);
    }
    else if (name == "stop")
    {
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
    }
    else if (name == "retry")
    {
        p.addCentredArc (5.0f, 5.0f, 4.0f, 4.0f, 0.0f, 0.5f, 5.8f, true);
        p = [&] { juce::Path stroked; juce::PathStrokeType (1.5f).createStrokedPath (stroked, p); return stroked; }();
        p.addTriangle (7.5f, 0.0f, 10.0f, 3.5f, 6.0f, 4.0f);
    }

    return p;
}

void Dialog::resized()
{
    HeaderContentFooter::resized();
    repaint();
}

} // namespace orvo::multipage
