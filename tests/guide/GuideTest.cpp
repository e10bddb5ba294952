// The parameter guide's pieces without a plugin or GL: the guide file (parameters.json), its check against a
// parameter table, the page written from both, and the thumbnails.
#include "GuidePage.h"
#include "GuideContent.h"
#include "Thumbnails.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace qpguide;

// A table as a host reads it: an option and a range in two groups, in the plugin's order.
std::vector<hostlib::ParamInfo> smallTable()
{
    hostlib::ParamInfo range;
    range.name = "Xerox_Amt";
    range.displayName = "Xerox Amt";
    range.type = hostlib::param_type::kStandard;
    range.minimum = 0;
    range.maximum = 2;
    range.defaultValue = 0.6f;
    range.group = "Collage";
    hostlib::ParamInfo option;
    option.name = "Scope";
    option.displayName = "Scope";
    option.type = hostlib::param_type::kOption;
    option.elementNames = {"Full Frame", "Person", "Crowd"};
    // For an option the default is an index into elementNames, so 1 stands for "Person"; the page
    // test expects that label.
    option.defaultValue = 1;
    option.group = "Mask & Keying";
    // The copy keeps the range 0 to 2, the default 0.6 and the group "Collage". Placed after the
    // option, it splits that group in the table, which the page test needs to show that groups are
    // gathered.
    hostlib::ParamInfo second = range;
    second.name = "Paper";
    second.displayName = "Paper";
    return {range, option, second};
}

// This fits smallTable exactly: each parameter is described, each value is a label or lies in
// range, and each setting names a known parameter. The mismatch cases depend on that, as each
// breaks one thing. "still" leaves out "frames" so that the default is tested.
const char* const kGoodContent = R"({
  "intro": "Intro.",
  "scenes": {"still": {"input": "a.png", "size": "64x36", "settings": {"Scope": "Person"}}},
  "parameters": {
    "Xerox_Amt": {"text": "Copies.", "scene": "still", "values": ["0", "1", "2"]},
    "Scope": {"text": "Who.", "scene": "still", "values": ["Full Frame", "Person", "Crowd"]},
    "Paper": {"text": "Fibres.", "scene": "still", "values": ["0", "0.5", "1"], "settings": {"Xerox_Amt": "0"}}
  }
})";

// ASSERT cannot be used in a function that returns a value, so a failed parse is recorded and the
// guide is returned as far as it was filled.
GuideContent goodContent()
{
    GuideContent guide;
    std::string error;
    EXPECT_TRUE(parseGuideContent(kGoodContent, &guide, &error)) << error;
    return guide;
}

TEST(GuideContentTest, ReadsScenesAndParameters)
{
    const GuideContent guide = goodContent();
    ASSERT_EQ(guide.scenes.size(), 1u);
    const Scene& still = guide.scenes.at("still");
    // The scene does not give "frames", so 1 is what the parser fills in.
    EXPECT_EQ(still.frames, 1);
    EXPECT_EQ(still.size, "64x36");
    ASSERT_EQ(still.settings.size(), 1u);
    // Settings are a list of name and value pairs, with the value kept as text even where it is an
    // option's label.
    EXPECT_EQ(still.settings[0], std::make_pair(std::string("Scope"), std::string("Person")));
    EXPECT_EQ(guide.parameters.at("Paper").settings.size(), 1u);
    EXPECT_EQ(guide.parameters.at("Scope").values.size(), 3u);
}

TEST(GuideContentTest, NamesWhatIsWrong)
{
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Each text has one flaw: cut-off JSON, no intro, a size that is a number, zero frames, an
    // unknown scene, six values where five is the limit, and values written as numbers instead of
    // strings. The second field is a fragment of the message, so the rest of the wording can
    // change freely.
    const Case cases[] = {
        {"{", "the guide"},
        {R"({"scenes": {}, "parameters": {}})", "intro"},
        {R"({"intro": "", "scenes": {"s": {"input": "a", "size": 3}}, "parameters": {}})", "scene \"s\""},
        {R"({"intro": "", "scenes": {"s": {"input": "a", "size": "1x1", "frames": 0}}, "parameters": {}})", "frames"},
        {R"({"intro": "", "scenes": {}, "parameters": {"P": {"text": "", "scene": "nowhere", "values": ["0", "1"]}}})",
         "no scene named \"nowhere\""},
        {R"({"intro": "", "scenes": {"s": {"input": "a", "size": "1x1"}},
             "parameters": {"P": {"text": "", "scene": "s", "values": ["0", "1", "2", "3", "4", "5"]}}})",
         "two to five values"},
        {R"({"intro": "", "scenes": {"s": {"input": "a", "size": "1x1"}},
             "parameters": {"P": {"text": "", "scene": "s", "values": [0, 1]}}})", "parameter \"P\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        GuideContent guide;
        std::string error;
        EXPECT_FALSE(parseGuideContent(c.json, &guide, &error));
        // Looking for the fragment as well makes sure the text was rejected for the intended
        // reason and not for some other one.
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(GuideCheckTest, AGoodGuideFits) { EXPECT_TRUE(checkAgainstPlugin(goodContent(), smallTable()).empty()); }

TEST(GuideCheckTest, EveryMismatchIsNamed)
{
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer. Each takes
        // both the guide and the table and changes just one of them.
        void (*change)(GuideContent&, std::vector<hostlib::ParamInfo>&);
        const char* problem;
    };
    // pop_back on the table drops "Paper", its last entry, so the guide then describes a parameter
    // that is gone. pop_back on the values of "Scope" leaves two, a count the parser's own limit
    // of two to five allows, so this check has to catch it.
    const Case cases[] = {
        {"a parameter without a description",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.parameters.erase("Paper"); },
         "\"Paper\" has no description"},
        {"a description of nothing",
         [](GuideContent&, std::vector<hostlib::ParamInfo>& t) { t.pop_back(); }, "describes \"Paper\""},
        {"a label the option lacks",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.parameters["Scope"].values[2] = "Everyone"; },
         "\"Everyone\" is not one of its options"},
        {"a value outside the range",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.parameters["Xerox_Amt"].values[2] = "2.5"; },
         "2.5 lies outside 0 .. 2"},
        {"a value that is no number",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.parameters["Xerox_Amt"].values[0] = "half"; },
         "\"half\" is not a number"},
        {"a scene setting an unknown parameter",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.scenes["still"].settings.push_back({"Glow", "1"}); },
         "scene \"still\": the plugin has no parameter \"Glow\""},
        {"a strip with too few values",
         [](GuideContent& s, std::vector<hostlib::ParamInfo>&) { s.parameters["Scope"].values.pop_back(); },
         "fewer than 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Guide and table are built afresh for each case, so one change cannot carry over into the
        // next.
        GuideContent guide = goodContent();
        std::vector<hostlib::ParamInfo> table = smallTable();
        c.change(guide, table);
        const std::vector<std::string> problems = checkAgainstPlugin(guide, table);
        // Exactly one problem is expected, so a change that also trips a second rule fails here.
        // ASSERT leaves the whole test, and the cases after a failing one do not run.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
    }
}

TEST(GuidePageTest, GroupsInThePluginsOrderWithTheirStrips)
{
    const std::string page = guideMarkdown(goodContent(), smallTable(), "images/parameters");
    // The line breaks on both sides make the search match a whole heading line, and keep "## "
    // from being found inside a "### " heading.
    const size_t collage = page.find("\n## Collage\n");
    const size_t mask = page.find("\n## Mask & Keying\n");
    // A heading that is not found gives npos, the largest size_t, so without these checks a
    // missing second heading would pass the order comparison.
    ASSERT_NE(collage, std::string::npos);
    ASSERT_NE(mask, std::string::npos);
    EXPECT_LT(collage, mask);
    // "Paper" comes after "Scope" in the table but belongs with the collage.
    const size_t paper = page.find("\n### Paper\n");
    EXPECT_GT(paper, collage);
    EXPECT_LT(paper, mask);
    EXPECT_NE(page.find("`Xerox_Amt`: 0 – 2, default 0.6."), std::string::npos);
    // The default is stored as index 1 but has to be printed as its label.
    EXPECT_NE(page.find("`Scope`: options \"Full Frame\", \"Person\", \"Crowd\", default \"Person\"."), std::string::npos);
    // The caption takes the display name and the guide's values, while the file name takes the
    // parameter's own name, with its underscore, under the folder passed as the third argument.
    EXPECT_NE(page.find("![Xerox Amt at 0 · 1 · 2](images/parameters/Xerox_Amt.jpg)"), std::string::npos);
    // The link target is the display name in lower case with a hyphen for the space, the form
    // Markdown viewers commonly give the anchor of a "### Xerox Amt" heading.
    EXPECT_NE(page.find("| [Xerox Amt](#xerox-amt) | Collage | 0 – 2 | 0.6 |"), std::string::npos);
}

RgbImage filled(int width, int height, std::initializer_list<uint8_t> pixels)
{
    RgbImage image{width, height, std::vector<uint8_t>(pixels)};
    // Three bytes per pixel, so a 4 by 1 image needs 12 values; a miscounted list in a test is
    // reported here.
    EXPECT_EQ(image.rgb.size(), static_cast<size_t>(width * height * 3));
    return image;
}

TEST(ThumbnailsTest, ShrinkAveragesTheAreaEachPixelCovers)
{
    // Two pixels from four: each is the mean of its half.
    const RgbImage source = filled(4, 1, {0, 0, 0, 100, 100, 100, 200, 0, 0, 200, 0, 0});
    const RgbImage halved = shrink(source, 2, 1);
    // Each result pixel covers two source pixels: (0 + 100) / 2 = 50 on the left, and two equal
    // reds stay 200, 0, 0 on the right.
    EXPECT_EQ(halved.rgb, (std::vector<uint8_t>{50, 50, 50, 200, 0, 0}));
    // Three into two: the middle pixel is split between them.
    const RgbImage odd = shrink(filled(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180}), 2, 1);
    // Each result pixel covers 1.5 source pixels: (0 + 0.5 × 90) / 1.5 = 30 and (0.5 × 90 + 180) /
    // 1.5 = 150.
    EXPECT_EQ(odd.rgb, (std::vector<uint8_t>{30, 30, 30, 150, 150, 150}));
}

TEST(ThumbnailsTest, StripLaysImagesSideBySideWithGaps)
{
    const uint8_t white[3] = {255, 255, 255};
    const RgbImage red = filled(2, 1, {255, 0, 0, 255, 0, 0});
    const RgbImage blue = filled(2, 1, {0, 0, 255, 0, 0, 255});
    const RgbImage row = strip({red, blue}, 1, white);
    // The gap of 1 also runs around the outside, so two pictures of width 2 take three gaps: 7
    // wide, and 1 + 2 = 3 high.
    ASSERT_EQ(row.width, 2 * 2 + 3);
    ASSERT_EQ(row.height, 1 + 2);
    // Pixels are stored row by row, so (4, 1) starts at byte (1 × 7 + 4) × 3 = 33.
    auto at = [&](int x, int y) { return std::vector<uint8_t>(&row.rgb[(y * row.width + x) * 3], &row.rgb[(y * row.width + x) * 3 + 3]); };
    // Across row 1, column 0 is border, 1 and 2 are red, 3 is the gap, 4 and 5 are blue and 6 is
    // border. Row 0 is border throughout.
    EXPECT_EQ(at(0, 1), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(at(1, 1), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(at(3, 1), (std::vector<uint8_t>{255, 255, 255}));
    EXPECT_EQ(at(4, 1), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(4, 0), (std::vector<uint8_t>{255, 255, 255}));
}

TEST(ThumbnailsTest, AStripWrapsOntoRowsOfAtMostTheColumnsAsked)
{
    const uint8_t white[3] = {255, 255, 255};
    const RgbImage red = filled(2, 1, {255, 0, 0, 255, 0, 0});
    const RgbImage blue = filled(2, 1, {0, 0, 255, 0, 0, 255});
    const RgbImage green = filled(2, 1, {0, 255, 0, 0, 255, 0});
    // Three pictures, two to a row: the third starts the second row, on the left.
    const RgbImage wrapped = strip({red, blue, green}, 1, white, 2);
    ASSERT_EQ(wrapped.width, 2 * 2 + 3);
    // Two rows of height 1 with three gaps make 5: pictures lie at y = 1 and y = 3, with
    // background at 0, 2 and 4.
    ASSERT_EQ(wrapped.height, 2 * 1 + 3);
    auto at = [&](int x, int y) {
        return std::vector<uint8_t>(
            &wrapped.rgb[(y * wrapped.width + x) * 3], &wrapped.rgb[(y * wrapped.width + x) * 3 + 3]);
    };
    EXPECT_EQ(at(1, 1), (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(at(4, 1), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(at(1, 3), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(at(4, 3), (std::vector<uint8_t>{255, 255, 255}));  // the empty place is background
    EXPECT_EQ(at(1, 2), (std::vector<uint8_t>{255, 255, 255}));  // the gap between the rows
    // As many columns as pictures, or more, is one row.
    EXPECT_EQ(strip({red, blue}, 1, white, 5).height, 1 + 2);
}

TEST(ThumbnailsTest, TransparentPartsShowTheBackdrop)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qp-guide-thumbnail-test.png";
    const uint8_t rgba[] = {255, 0, 0, 255, 255, 0, 0, 0, 255, 255, 255, 128};  // opaque, clear, half
    // The final 12 is the length of a row in bytes, three pixels of four channels.
    ASSERT_TRUE(stbi_write_png(file.string().c_str(), 3, 1, 4, rgba, 12));
    const uint8_t backdrop[3] = {0, 0, 100};
    RgbImage image;
    std::string error;
    ASSERT_TRUE(loadOverBackdrop(file.string(), backdrop, &image, &error)) << error;
    // The clear pixel's red vanishes and leaves the backdrop. At alpha 128, red and green give 255
    // × 128 / 255 = 128 over zero, and blue gives 128 + 100 × 127 / 255 ≈ 177.8, rounded to 178.
    EXPECT_EQ(image.rgb, (std::vector<uint8_t>{255, 0, 0, 0, 0, 100, 128, 128, 178}));
    std::filesystem::remove(file);
    // The same path is loaded again once the file is gone, so the failure can only come from its
    // absence.
    EXPECT_FALSE(loadOverBackdrop(file.string(), backdrop, &image, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
