/*
 * Checks the controller's registry of web views: one data object for each id, filled from a saved
 * tree and served through a resource provider. The helpers build such a tree, with one child for
 * each web view and its resources below that. restoreWebViewResources turns the tree into cached
 * resources, which the tests then read by index or fetch by path. Further tests cover the requests
 * that have to come back empty and the export.
 */
#include "engine/main_controller/scripts/OrvoWebResourceProvider.h"
#include "tests/engine/main_controller/support/ServicesTestModules.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::ServicesTestController;

namespace
{
    juce::ValueTree makeResource (const juce::String& path, const juce::String& text)
    {
        juce::ValueTree r ("Resource");
        r.setProperty ("path", path, nullptr);
        r.setProperty ("mime-type", "text/html", nullptr);
        // The content is stored as raw bytes, and the byte count leaves out the terminating zero.
        // A string built from the served bytes can therefore be compared directly with the text.
        r.setProperty ("data", juce::var (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8())), nullptr);
        return r;
    }

    juce::ValueTree makeWebView (const juce::String& id, std::initializer_list<juce::ValueTree> resources)
    {
        juce::ValueTree child ("WebViewResources");
        child.setProperty ("ID", id, nullptr);

        // A ValueTree can have only one parent, so a copy is added and the caller's tree stays
        // free for other uses.
        for (const auto& r : resources)
            child.appendChild (r.createCopy(), nullptr);

        return child;
    }
}

TEST (WebViewRegistry, OneDataObjectPerIdWithTheControllersImageProvider)
{
    ServicesTestController mc;
    const juce::File root ("/tmp/services_webroot");
    mc.setWebViewRoot (root);

    auto a = mc.getOrCreateWebView ("Main");
    auto b = mc.getOrCreateWebView ("Help");

    EXPECT_EQ (mc.getOrCreateWebView ("Main"), a);
    EXPECT_NE (a, b);
    EXPECT_EQ (a->getProjectFolder(), root);
    // The ids come back in the order of creation, and the repeated request for "Main" added no
    // second entry.
    EXPECT_EQ (mc.getWebViewIds(), (juce::Array<juce::Identifier> { "Main", "Help" }));

    ASSERT_EQ (a->getNumResourceProviders(), 1);
    auto* provider = dynamic_cast<OrvoWebResourceProvider*> (a->getResourceProvider (0));
    ASSERT_NE (provider, nullptr);
    EXPECT_EQ (provider->getMainController(), &mc);
}

TEST (WebViewRegistry, RestoringTwoChildrenOfOneIdGivesOneEntryRestoredFromBoth)
{
    ServicesTestController mc;
    // Registered before the restore, so its absence from the ids below shows that restoring
    // replaces the registry and does not merge into it.
    auto stale = mc.getOrCreateWebView ("Stale");

    juce::ValueTree tree ("WebViewResources");
    tree.appendChild (makeWebView ("Main", { makeResource ("/index.html", "first") }), nullptr);
    tree.appendChild (makeWebView ("Main", { makeResource ("/style.css", "second") }), nullptr);

    mc.restoreWebViewResources (tree);

    EXPECT_EQ (mc.getWebViewIds(), (juce::Array<juce::Identifier> { "Main" }));

    auto main = mc.getOrCreateWebView ("Main");
    // The second child adds to the entry that the first one made. If it started afresh, only
    // "/style.css" would be left.
    ASSERT_EQ (main->getNumCachedResources(), 2);
    EXPECT_EQ (main->getCachedResource (0).path, "/index.html");
    EXPECT_EQ (main->getCachedResource (1).path, "/style.css");
    const auto served = main->fetch ("/index.html").data;
    EXPECT_EQ (std::string (served.begin(), served.end()), "first");
}

TEST (WebViewRegistry, ResourcesThatWouldLeaveTheRootFolderAreRefused)
{
    ServicesTestController mc;

    juce::ValueTree tree ("WebViewResources");
    // A single leading slash stands for the web root, so "/" and "/js/app.js" are kept. The path
    // "/js/../../outside.js" enters one folder and goes up two, which ends above the root. A drive
    // letter or a double slash at the start is refused as well, so 2 of the 7 resources remain.
    tree.appendChild (makeWebView ("Main", { makeResource ("/", "index"),
                                             makeResource ("/js/app.js", "kept"),
                                             makeResource ("../outside.js", "refused"),
                                             makeResource ("/js/../../outside.js", "refused"),
                                             makeResource ("C:/Windows/x.dll", "refused"),
                                             makeResource ("//etc/passwd", "refused"),
                                             makeResource ("", "refused") }), nullptr);

    mc.restoreWebViewResources (tree);

    auto main = mc.getOrCreateWebView ("Main");
    ASSERT_EQ (main->getNumCachedResources(), 2);
    EXPECT_EQ (main->getCachedResource (0).path, "/");
    EXPECT_EQ (main->getCachedResource (1).path, "/js/app.js");
}

TEST (WebViewRegistry, ImageRequestsOutsideThePoolsGiveAnEmptyImage)
{
    ServicesTestController mc;
    OrvoWebResourceProvider provider (&mc);

    // These fail for different reasons, such as a path that climbs out of the project folder, an
    // absolute path, or an image that was never loaded. The caller sees the same in each case: an
    // invalid image and no error.
    const char* references[] = {
        "{PROJECT_FOLDER}services_missing_image.png",   // no pool holds it
        "{PROJECT_FOLDER}../outside.png",
        "/etc/hostname",
        "{AUDIO_FILES}sound.png",
        "{EXP::Nowhere}image.png",
        "",
    };

    for (auto* r : references)
        EXPECT_FALSE (provider.getImage (r).isValid()) << r;

    const auto other = provider.getTextResource ("anything.txt");
    EXPECT_TRUE (other.first.isEmpty() && other.second.isEmpty());
}

TEST (WebViewRegistry, ExportGivesAnEmptyResourcesTree)
{
    ServicesTestController mc;
    // Registering a view first shows that the exported tree has no children even when the registry
    // has an entry.
    mc.getOrCreateWebView ("Main");

    const auto exported = mc.exportWebViewResources();
    EXPECT_EQ (exported.getType(), juce::Identifier ("WebViewResources"));
    EXPECT_EQ (exported.getNumChildren(), 0);
}

} // namespace orvo
