// The plugin a tool loads when none is named: the one beside the tool first, then one folder up,
// then the build's own, and a word whenever it is not the obvious one.
#include "PluginLocation.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qprender {
namespace {

// Sets up a throwaway tree with a build folder and an install folder, then asks findDefaultPlugin
// what a tool in a given folder would load. A fresh Layout holds only the build's plugin; a test
// adds files nearer to the tool and compares the returned path and note. The plugin files hold
// plain words, so the choice has to rest on where they are, not on loading them.
struct Layout {
    test::TempFolder folder;
    Layout()
    {
        // Parents stand before their children, since mkdir makes one level at a time.
        for (const char* name : {"build", "build/tools", "install", "install/bin"})
            ::mkdir((folder / name).c_str(), 0755);
        test::writeFile(folder / "build/QelPapertwine.so", "built");
    }
    std::string built() const { return folder / "build/QelPapertwine.so"; }
};

TEST(PluginLocation, BesideTheToolComesFirst)
{
    Layout layout;
    test::writeFile(layout.folder / "install/bin/QelPapertwine.so", "beside");
    test::writeFile(layout.folder / "install/QelPapertwine.so", "above");
    // All three candidates exist here, so the order of preference alone decides.
    const DefaultPlugin found = findDefaultPlugin(layout.folder / "install/bin", layout.built());
    EXPECT_EQ(found.path, layout.folder / "install/bin/QelPapertwine.so");
    EXPECT_EQ(found.note, "");
}

TEST(PluginLocation, ThenOneFolderUpAndItIsSaid)
{
    Layout layout;
    test::writeFile(layout.folder / "install/QelPapertwine.so", "above");
    const DefaultPlugin found = findDefaultPlugin(layout.folder / "install/bin", layout.built());
    EXPECT_EQ(found.path, layout.folder / "install/QelPapertwine.so");
    EXPECT_NE(found.note.find(found.path), std::string::npos) << found.note;
}

TEST(PluginLocation, TheBuildsOwnIsSaidOnlyForAToolOutsideThatBuild)
{
    Layout layout;
    // One folder up from build/tools is the build's own plugin, yet the note stays empty, unlike
    // in the install tree above.
    const DefaultPlugin inBuild = findDefaultPlugin(layout.folder / "build/tools", layout.built());
    EXPECT_EQ(inBuild.path, layout.built());
    EXPECT_EQ(inBuild.note, "");

    // Neither install/bin nor install holds a plugin now, which leaves the build's path.
    const DefaultPlugin copied = findDefaultPlugin(layout.folder / "install/bin", layout.built());
    EXPECT_EQ(copied.path, layout.built());
    EXPECT_NE(copied.note.find("using the plugin of the build"), std::string::npos) << copied.note;
    EXPECT_NE(copied.note.find(layout.built()), std::string::npos) << copied.note;
}

TEST(PluginLocation, NoneAnywhereSaysWhereItLookedAndHowToNameOne)
{
    Layout layout;
    // The "gone" folder is never made, so the last candidate fails as well; the build's real file
    // is not passed in.
    const DefaultPlugin none
        = findDefaultPlugin(layout.folder / "install/bin", layout.folder / "gone/QelPapertwine.so");
    EXPECT_NE(none.note.find(layout.folder / "install/bin"), std::string::npos) << none.note;
    EXPECT_NE(none.note.find("--plugin"), std::string::npos) << none.note;
}

}  // namespace
}  // namespace qprender
