// How the controls are laid out from the plugin's table, and where the picture goes.
#include "OutputView.h"
#include "ParameterPanel.h"

#include <gtest/gtest.h>

namespace {

hostlib::ParamInfo param(uint32_t index, const char* group)
{
    hostlib::ParamInfo p;
    p.index = index;
    p.name = "P" + std::to_string(index);
    p.group = group;
    return p;
}

TEST(ParameterGroups, FollowThePluginsGroupsInTheOrderItNamesThem)
{
    const auto groups = qppreview::groupParameters(
        {param(0, "Collage"), param(1, ""), param(2, "3D"), param(3, "Collage"), param(4, "")});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "");
    EXPECT_EQ(groups[0].members, (std::vector<size_t>{1, 4}));
    EXPECT_EQ(groups[1].name, "Collage");
    EXPECT_EQ(groups[1].members, (std::vector<size_t>{0, 3}));
    EXPECT_EQ(groups[2].name, "3D");
    EXPECT_EQ(groups[2].members, (std::vector<size_t>{2}));
    // No empty header when every parameter has a group.
    EXPECT_EQ(qppreview::groupParameters({param(0, "A")}).size(), 1u);
}

TEST(ParameterGroups, DisplayTextIsShownLiterally)
{
    EXPECT_EQ(qppreview::literalFormat("50%"), "50%%");
    EXPECT_EQ(qppreview::literalFormat("%d %s"), "%%d %%s");
    EXPECT_EQ(qppreview::literalFormat("0.6"), "0.6");
}

TEST(OutputView, FitsThePictureWithItsAspectKept)
{
    struct Case {
        uint32_t w, h;
        qppreview::ViewRect area, expected;
    };
    const Case cases[] = {
        {640, 360, {0, 0, 1280, 720}, {0, 0, 1280, 720}},      // same aspect: fills
        {640, 360, {0, 0, 800, 800}, {0, 175, 800, 450}},      // wider: bars above and below
        {768, 576, {10, 20, 800, 300}, {210, 20, 400, 300}},   // taller: bars left and right
        {0, 360, {0, 0, 800, 800}, {0, 0, 0, 0}},              // nothing to show
    };
    for (const Case& c : cases) {
        const qppreview::ViewRect r = qppreview::fitPicture(c.w, c.h, c.area);
        EXPECT_FLOAT_EQ(r.x, c.expected.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.y, c.expected.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.width, c.expected.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(r.height, c.expected.height) << c.w << "x" << c.h;
    }
}

}  // namespace
