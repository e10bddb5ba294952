// The main program specialised by the live switches against the general main program, both
// driven through plugMain on the same walking clip at the same host times: the general one
// drawn by an instance initialised with "FX_GENERAL_MAIN", the variants by an ordinary one.
// Every switch on and off and at the edge of its threshold, a switch flipped in the middle of
// a clip, instances sharing a variant, and a variant that fails to compile (test build).
#include "tests/host/PapertwineScene.h"
#include "tests/unit/ScopedEnvironmentVariable.h"
#include "hostlib/EffectProgram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace qptest::papertwine;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
constexpr int kClipFrames = 4;
constexpr double kFrameStep = 1.0 / 30.0;

// A variant may round differently where its compiler folded constants; no more than this.
constexpr float kMaxDifference = 1.0f / 255.0f;
// Most pixels must come out exactly the same.
constexpr double kMinExactShare = 0.9;

// Sent with the last frame only, to mark the program that drew it: "Mix" is read by every
// variant (a "Full Frame" variant has no use for most of the effect's own parameters).
constexpr float kLastFrameMix = 0.9321f;

// The parameters of the main program's switches, as its uniforms are named.
const std::vector<std::string> kSwitchParams = {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode",
                                                "Motion",    "Shapes",    "Scope"};

// The keyed subject walking right by 3 pixels a frame, so that the motion and physics fields,
// and with them the inertia displacement and the motion reveal, are not at rest.
Picture walkingPicture(int frame)
{
    const Picture still = keyedPicture(kWidth, kHeight);
    Picture moved{kWidth, kHeight, std::vector<uint8_t>(still.rgba.size(), 0)};
    const int shift = 3 * frame - 6;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const int from = int(x) - shift;
            if (from < 0 || from >= int(kWidth))
                continue;
            std::copy_n(&still.rgba[(size_t(y) * kWidth + from) * 4], 4, &moved.rgba[(size_t(y) * kWidth + x) * 4]);
        }
    return moved;
}

struct Comparison {
    float maxDifference = 0.0f;
    double exactShare = 0.0;
};

Comparison compare(const Frame& a, const Frame& b)
{
    Comparison c;
    size_t exact = 0;
    const size_t pixels = size_t(a.width) * a.height;
    for (size_t p = 0; p < pixels; ++p) {
        bool same = true;
        for (int ch = 0; ch < 4; ++ch) {
            const float d = std::abs(a.rgba[p * 4 + ch] - b.rgba[p * 4 + ch]);
            c.maxDifference = std::max(c.maxDifference, d);
            same = same && d == 0.0f;
        }
        exact += same ? 1 : 0;
    }
    c.exactShare = pixels ? double(exact) / double(pixels) : 0.0;
    return c;
}

void expectSamePicture(const Frame& variant, const Frame& general, const std::string& where)
{
    const Comparison c = compare(variant, general);
    EXPECT_LE(c.maxDifference, kMaxDifference) << where;
    EXPECT_GE(c.exactShare, kMinExactShare) << where;
}

// The live main programs and, for each, the switch
// parameters it reads as uniforms; a variant lacks those it holds as constants.
struct LiveMainProgram {
    GLuint name = 0;
    std::set<std::string> constantParams;
};

std::vector<LiveMainProgram> liveMainPrograms()
{
    std::vector<LiveMainProgram> programs;
    for (GLuint name = 1; name < 4096; ++name) {
        if (!hostlib::isEffectMainProgram(name))
            continue;
        LiveMainProgram program{name, {}};
        for (const std::string& param : kSwitchParams)
            if (glGetUniformLocation(name, param.c_str()) < 0)
                program.constantParams.insert(param);
        programs.push_back(program);
    }
    return programs;
}

std::string describe(const std::set<std::string>& names)
{
    std::ostringstream s;
    for (const std::string& n : names)
        s << n << " ";
    return s.str();
}

struct SwitchCase {
    const char* name;
    Settings settings;
    // The parameters the variant drawing this case holds as constants: none when every
    // switch is on (the general program draws).
    std::set<std::string> constants;
};

void PrintTo(const SwitchCase& c, std::ostream* out) { *out << c.name; }

const std::set<std::string> kRevealOff = {"Motion_Mode", "Motion"};

// From the defaults ("Inertia" 1, everything else off), "Scope" "Person".
std::vector<SwitchCase> switchCases()
{
    const Setting person{kScope, kScopePerson};
    const Setting noInertia{kInertia, 0.0f};
    return {
        {"every switch off", {person, noInertia},
            {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion", "Shapes"}},
        {"defaults", {person}, {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"every switch on",
            {person, {kStudio3D, 1}, {kVolume3D, 1}, {kInertia, 2}, {kMotionMode, 1}, {kMotion, 1}, {kShapes, 1}}, {}},
        {"Studio_3D on", {person, noInertia, {kStudio3D, 0.8f}},
            {"Volume_3D", "Inertia", "Motion_Mode", "Motion", "Shapes"}},
        {"Studio_3D at its threshold", {person, {kStudio3D, 0.001f}},
            {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"Studio_3D just above", {person, {kStudio3D, 0.00101f}}, {"Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"Volume_3D on", {person, noInertia, {kVolume3D, 1}},
            {"Studio_3D", "Inertia", "Motion_Mode", "Motion", "Shapes"}},
        {"Volume_3D at its threshold", {person, {kVolume3D, 0.001f}},
            {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"Volume_3D just above", {person, {kVolume3D, 0.00101f}}, {"Studio_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"Inertia 2", {person, {kInertia, 2}}, {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"Inertia just above 0", {person, {kInertia, 1e-6f}},
            {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        {"motion reveal on", {person, noInertia, {kMotionMode, 1}, {kMotion, 1}},
            {"Studio_3D", "Volume_3D", "Inertia", "Shapes"}},
        {"motion reveal, Motion at its threshold", {person, noInertia, {kMotionMode, 1}, {kMotion, 0.001f}},
            {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion", "Shapes"}},
        {"motion reveal, Motion just above", {person, noInertia, {kMotionMode, 1}, {kMotion, 0.00101f}},
            {"Studio_3D", "Volume_3D", "Inertia", "Shapes"}},
        {"Motion 1 without Motion_Mode", {person, noInertia, {kMotion, 1}},
            {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion", "Shapes"}},
        {"Shapes 1", {person, noInertia, {kShapes, 1}}, {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion"}},
        {"Shapes just above 0", {person, noInertia, {kShapes, 1e-6f}},
            {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion"}},
        // "Full Frame": the mask is 1 everywhere and covers the collage; the shapes still
        // reach the picture's alpha.
        {"Full Frame, every switch off", {noInertia},
            {"Studio_3D", "Volume_3D", "Inertia", "Motion_Mode", "Motion", "Shapes", "Scope"}},
        {"Full Frame, defaults", {}, {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes", "Scope"}},
        {"Full Frame, every other switch on",
            {{kStudio3D, 1}, {kVolume3D, 1}, {kInertia, 2}, {kMotionMode, 1}, {kMotion, 1}, {kShapes, 1}},
            {"Scope"}},
    };
}

class MainVariantGLTest : public qptest::GLTest {
protected:
    static void SetUpTestSuite()
    {
        // The plugin clock on host time, before the plugin is loaded and first reads it: on the
        // wall clock each instance's "time" counts from its own start, and the general and the
        // specialised instance would draw different frames however the program is made.
        hostClock_.emplace("FX_DEMO_CLOCK", "1");
        GLTest::SetUpTestSuite();
        // Keeps the general program and the pass programs linked between the cases.
        std::string error;
        keeper_ = hostlib::PluginInstance::create(*plugin_, kWidth, kHeight, &error);
        ASSERT_TRUE(keeper_) << error;
    }
    static void TearDownTestSuite()
    {
        if (keeper_)
            keeper_->deinstantiate();
        keeper_.reset();
        GLTest::TearDownTestSuite();
        hostClock_.reset();
    }

    // An instance that draws only with the general main program.
    std::unique_ptr<hostlib::PluginInstance> instantiateGeneral(hostlib::PluginBinary* binary = nullptr)
    {
        // Any value will do; an empty one would remove the variable on Windows.
        testenv::ScopedEnvironmentVariable general("FX_GENERAL_MAIN", "1");
        return instantiate(kWidth, kHeight, binary);
    }

    // One frame of the walking clip at its host time.
    static Frame clipFrame(hostlib::PluginInstance& instance, int frame, double startTime)
    {
        const double hostTime = startTime + frame * kFrameStep;
        return render(instance, walkingPicture(frame), 1, &hostTime);
    }

    // From here to the end of the test, a context of the test's own: the keeper's programs and
    // whatever earlier tests left in its variants are not on it.
    void useOwnContext()
    {
        std::string error;
        ownContext_ = hostlib::HeadlessGLContext::create(&error);
        ASSERT_TRUE(ownContext_) << error;
        ASSERT_TRUE(ownContext_->makeCurrent());
        hostlib::setHostDefaultState();
    }
    // Back to the suite's context; the test's own goes.
    void leaveOwnContext()
    {
        if (!ownContext_)
            return;
        hostlib::HeadlessGLContext::clearCurrent();
        ownContext_.reset();
        ASSERT_TRUE(context().makeCurrent());
    }
    void TearDown() override { leaveOwnContext(); }

    static std::optional<testenv::ScopedEnvironmentVariable> hostClock_;
    static std::unique_ptr<hostlib::PluginInstance> keeper_;
    std::unique_ptr<hostlib::HeadlessGLContext> ownContext_;
};

std::optional<testenv::ScopedEnvironmentVariable> MainVariantGLTest::hostClock_;
std::unique_ptr<hostlib::PluginInstance> MainVariantGLTest::keeper_;

class MainVariantSwitchGLTest : public MainVariantGLTest, public ::testing::WithParamInterface<SwitchCase> { };

TEST_P(MainVariantSwitchGLTest, DrawsTheGeneralProgramsPicture)
{
    const SwitchCase& c = GetParam();
    auto general = instantiateGeneral();
    auto specialised = instantiate(kWidth, kHeight);
    ASSERT_TRUE(general && specialised);
    const std::vector<float> defaults = readParameters(*general);
    applySettings(*general, defaults, c.settings);
    applySettings(*specialised, defaults, c.settings);

    // Layout tick 1 of "Rate" 1: shapes a fresh layout clock would not show at tick 0.
    const double startTime = 1.25;
    for (int f = 0; f < kClipFrames; ++f) {
        // A value only the last frame sends: it marks the program that drew it.
        if (f + 1 == kClipFrames) {
            ASSERT_EQ(general->setParam(kMix, kLastFrameMix), hostlib::result::kSuccess);
            ASSERT_EQ(specialised->setParam(kMix, kLastFrameMix), hostlib::result::kSuccess);
        }
        const Frame expected = clipFrame(*general, f, startTime);
        const Frame actual = clipFrame(*specialised, f, startTime);
        expectSamePicture(actual, expected, "frame " + std::to_string(f));
    }

    // The program that drew the last frame is the variant for exactly these switches: it
    // holds their parameters as constants and received that frame's parameters.
    bool found = false;
    std::string live;
    for (const LiveMainProgram& program : liveMainPrograms()) {
        live += "[" + describe(program.constantParams) + "] ";
        if (program.constantParams != c.constants)
            continue;
        found = true;
        EXPECT_EQ(qptest::uniformFloat(program.name, "Mix"), kLastFrameMix);
    }
    EXPECT_TRUE(found) << "no live main program holds exactly " << describe(c.constants) << "as constants; the live ones hold " << live;

    EXPECT_CLEAN_GL(specialised->deinstantiate());
    EXPECT_CLEAN_GL(general->deinstantiate());
}

INSTANTIATE_TEST_SUITE_P(Switches, MainVariantSwitchGLTest, ::testing::ValuesIn(switchCases()));

// A VJ turning a feature on and off again in the middle of a clip: every frame is the general
// program's, whichever program draws it.
TEST_F(MainVariantGLTest, SwitchesFlippedMidClipChangeNothing)
{
    struct Flip {
        int frame;
        Setting setting;
    };
    const Flip flips[] = {
        {2, {kStudio3D, 1}},
        {3, {kScope, 0}},
        {4, {kInertia, 0}},
        {5, {kMotionMode, 1}},
        {6, {kScope, kScopePerson}},
        {7, {kStudio3D, 0}},
        {8, {kShapes, 1}},
        {9, {kMotionMode, 0}},
        {10, {kInertia, 2}},
        {11, {kShapes, 0}},
    };
    auto general = instantiateGeneral();
    auto specialised = instantiate(kWidth, kHeight);
    ASSERT_TRUE(general && specialised);
    const std::vector<float> defaults = readParameters(*general);
    applySettings(*general, defaults, {{kScope, kScopePerson}});
    applySettings(*specialised, defaults, {{kScope, kScopePerson}});

    const double startTime = 2.5;
    for (int f = 0; f < 13; ++f) {
        for (const Flip& flip : flips)
            if (flip.frame == f) {
                ASSERT_EQ(general->setParam(flip.setting.param, flip.setting.value), hostlib::result::kSuccess);
                ASSERT_EQ(specialised->setParam(flip.setting.param, flip.setting.value), hostlib::result::kSuccess);
            }
        const Frame expected = clipFrame(*general, f, startTime);
        const Frame actual = clipFrame(*specialised, f, startTime);
        expectSamePicture(actual, expected, "frame " + std::to_string(f));
    }
    EXPECT_CLEAN_GL(specialised->deinstantiate());
    EXPECT_CLEAN_GL(general->deinstantiate());
}

// A VJ switching to a combination no instance on the context has drawn: every frame is the
// general program's picture, the frame that switches is drawn by the general program (llvmpipe
// makes a program's machine code at its first draw: linking, or a first full draw, would hold
// it), and the variant draws the frames within a few frames. Each frame sends its own "Mix", so
// that a program holding it drew in that frame. On a context of the test's own each time, where
// no earlier case left that variant.
TEST_F(MainVariantGLTest, ANewCombinationIsDrawnByTheGeneralProgramUntilItsVariantTakesOver)
{
    const struct {
        const char* name;
        Setting switched;
        std::set<std::string> constants;  // of the variant that takes over
    } cases[] = {
        {"\"Studio_3D\" 1, linked at the switch", {kStudio3D, 1.0f}, {"Volume_3D", "Motion_Mode", "Motion", "Shapes"}},
        // The defaults' "Scope": its variant linked at InitGL, never drawn before the switch.
        {"\"Full Frame\", linked at InitGL", {kScope, 0.0f},
         {"Studio_3D", "Volume_3D", "Motion_Mode", "Motion", "Shapes", "Scope"}},
    };
    LiveFirstUses();
    // Past the instances' own first frames, in which they give the input back.
    constexpr int kSettledFrames = 30;
    constexpr int kFramesAfter = 6;
    constexpr int kMostFramesToTakeOver = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useOwnContext();
        auto general = instantiateGeneral();
        auto specialised = instantiate(kWidth, kHeight);
        ASSERT_TRUE(general && specialised);
        const std::vector<float> defaults = readParameters(*general);
        applySettings(*general, defaults, {{kScope, kScopePerson}});
        applySettings(*specialised, defaults, {{kScope, kScopePerson}});

        const double startTime = 6.0;
        int tookOverAt = -1;
        for (int f = 0; f < kSettledFrames + kFramesAfter; ++f) {
            const std::string where = "frame " + std::to_string(f);
            const float mix = 0.95f - 0.005f * float(f);
            for (hostlib::PluginInstance* instance : {general.get(), specialised.get()}) {
                if (f == kSettledFrames) {
                    ASSERT_EQ(instance->setParam(c.switched.param, c.switched.value), hostlib::result::kSuccess);
                }
                ASSERT_EQ(instance->setParam(kMix, mix), hostlib::result::kSuccess);
            }
            const Frame expected = clipFrame(*general, f, startTime);
            const Frame actual = clipFrame(*specialised, f, startTime);
            expectSamePicture(actual, expected, where);
            if (f < kSettledFrames)
                continue;
            bool drew = false;
            for (const LiveMainProgram& program : liveMainPrograms())
                drew = drew || (program.constantParams == c.constants && qptest::uniformFloat(program.name, "Mix") == mix);
            if (f == kSettledFrames) {
                EXPECT_FALSE(drew) << where << ": the variant drew the frame of the switch";
            }
            if (drew && tookOverAt < 0)
                tookOverAt = f - kSettledFrames;
            if (tookOverAt >= 0) {
                EXPECT_TRUE(drew) << where << ": the variant stopped drawing after it took over";
            }
        }
        EXPECT_GE(tookOverAt, 1) << "the variant drew the frame of the switch";
        EXPECT_LE(tookOverAt, kMostFramesToTakeOver) << "the variant never took over";
        EXPECT_CLEAN_GL(specialised->deinstantiate());
        EXPECT_CLEAN_GL(general->deinstantiate());
        leaveOwnContext();
    }
}

// Variants are shared like every other program: a second instance with the same switches
// links nothing, and the last one to go releases the variant. On a context of the test's own,
// so that no other instance keeps variants on it.
TEST_F(MainVariantGLTest, InstancesOnAContextShareTheirVariants)
{
    useOwnContext();
    const hostlib::GLObjectCensus empty = hostlib::countGLObjects();
    auto first = instantiate(kWidth, kHeight);
    ASSERT_TRUE(first);
    const std::vector<float> defaults = readParameters(*first);
    // Every program of the defaults, their variant included.
    const int base = hostlib::countGLObjects().programs;

    applySettings(*first, defaults, {{kStudio3D, 1}});
    clipFrame(*first, 0, 3.0);
    EXPECT_EQ(hostlib::countGLObjects().programs, base + 1) << "one variant per combination used";
    clipFrame(*first, 1, 3.0);
    EXPECT_EQ(hostlib::countGLObjects().programs, base + 1) << "a variant is made once";

    auto second = instantiate(kWidth, kHeight);
    ASSERT_TRUE(second);
    EXPECT_EQ(hostlib::countGLObjects().programs, base + 1) << "the second instance's InitGL linked again";
    applySettings(*second, defaults, {{kStudio3D, 1}});
    clipFrame(*second, 0, 3.0);
    EXPECT_EQ(hostlib::countGLObjects().programs, base + 1) << "the second instance linked again";

    EXPECT_CLEAN_GL(first->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects().programs, base + 1) << "shared variants deleted early";
    EXPECT_CLEAN_GL(second->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), empty) << hostlib::describe(hostlib::countGLObjects());
}

// As many variants as the plugin keeps linked per context beside the general program.
constexpr size_t kVariantBound = 8;

// One combination of the six switches: bit 0 "Studio_3D", 1 "Volume_3D", 2 "Inertia",
// 3 the motion reveal, 4 "Shapes", 5 "Scope" "Person"; a set bit switches the feature on.
Settings combination(unsigned on)
{
    return {
        {kStudio3D, (on & 1u) ? 1.0f : 0.0f},
        {kVolume3D, (on & 2u) ? 1.0f : 0.0f},
        {kInertia, (on & 4u) ? 2.0f : 0.0f},
        {kMotionMode, (on & 8u) ? 1.0f : 0.0f},
        {kMotion, 1.0f},
        {kShapes, (on & 16u) ? 1.0f : 0.0f},
        {kScope, (on & 32u) ? kScopePerson : 0.0f},
    };
}

// The switch parameters the variant of that combination holds as constants.
std::set<std::string> constantsOf(unsigned on)
{
    std::set<std::string> constants;
    const std::pair<unsigned, std::vector<std::string>> bits[] = {
        {1u, {"Studio_3D"}}, {2u, {"Volume_3D"}}, {4u, {"Inertia"}},
        {8u, {"Motion_Mode", "Motion"}}, {16u, {"Shapes"}}, {32u, {"Scope"}},
    };
    for (const auto& [bit, params] : bits)
        if ((on & bit) == 0)
            constants.insert(params.begin(), params.end());
    return constants;
}

// The live program of that combination's variant, 0 when there is none.
GLuint liveVariantOf(unsigned on)
{
    for (const LiveMainProgram& program : liveMainPrograms())
        if (program.constantParams == constantsOf(on))
            return program.name;
    return 0;
}

size_t liveVariantCount()
{
    const std::vector<LiveMainProgram> programs = liveMainPrograms();
    return static_cast<size_t>(std::count_if(programs.begin(), programs.end(),
                                             [](const LiveMainProgram& p) { return !p.constantParams.empty(); }));
}

// Fourteen different combinations, none with every switch on (the general program's own).
const std::vector<unsigned> kWalk = {0, 1, 2, 4, 8, 16, 32, 3, 5, 9, 17, 33, 6, 10};
constexpr int kFramesPerCombination = 3;

// A clip that changes the combination every few frames, as the same frames are drawn by an
// instance of the general program and by an ordinary one.
struct WalkStep {
    unsigned on;
    int frame;  // of the walking clip; the host time follows it
};

std::vector<WalkStep> stepsOf(const std::vector<unsigned>& combinations, int firstFrame = 0)
{
    std::vector<WalkStep> steps;
    for (unsigned on : combinations)
        for (int f = 0; f < kFramesPerCombination; ++f)
            steps.push_back({on, firstFrame + int(steps.size())});
    return steps;
}

constexpr double kWalkStart = 5.0;

class MainVariantBoundGLTest : public MainVariantGLTest {
protected:
    // Draws one step with `instance`, its switches set when they change.
    Frame drawStep(hostlib::PluginInstance& instance, const std::vector<float>& defaults, const WalkStep& step,
                   unsigned* current)
    {
        if (step.on != *current) {
            applySettings(instance, defaults, combination(step.on));
            *current = step.on;
        }
        return clipFrame(instance, step.frame, kWalkStart);
    }

    // Every step with `instance`, from the defaults: the frames it drew.
    std::vector<Frame> drawSteps(hostlib::PluginInstance& instance, const std::vector<float>& defaults,
                                 const std::vector<WalkStep>& steps)
    {
        std::vector<Frame> frames;
        unsigned current = ~0u;
        for (const WalkStep& step : steps)
            frames.push_back(drawStep(instance, defaults, step, &current));
        return frames;
    }

    // After a frame: no more variants than the bound, and no more programs than the bound
    // beside the fixed ones.
    void expectBounded(int fixedPrograms, const std::string& where)
    {
        EXPECT_LE(hostlib::countGLObjects().programs, fixedPrograms + int(kVariantBound)) << where;
        EXPECT_LE(liveVariantCount(), kVariantBound) << where;
    }
};

// A VJ going through more combinations than the plugin keeps: never more than the bound
// linked, every frame the general program's, and a combination released on the way draws
// right again when it comes back. The last instance to go leaves nothing on the context.
TEST_F(MainVariantBoundGLTest, ABoundedWalkKeepsTheRecentVariants)
{
    useOwnContext();
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    // Twelve combinations, then the first two again: by then both have been released.
    std::vector<unsigned> walk(kWalk.begin(), kWalk.begin() + 12);
    walk.insert(walk.end(), {kWalk[0], kWalk[1]});
    const std::vector<WalkStep> steps = stepsOf(walk);
    // The general instance stays: the fixed programs (the reveal's, the blit's) do not come
    // and go with the walk.
    auto general = instantiateGeneral();
    ASSERT_TRUE(general);
    const std::vector<float> defaults = readParameters(*general);
    const std::vector<Frame> expected = drawSteps(*general, defaults, steps);
    const int fixedPrograms = hostlib::countGLObjects().programs;

    auto specialised = instantiate(kWidth, kHeight);
    ASSERT_TRUE(specialised);
    unsigned current = ~0u;
    size_t mostAlive = 0;
    std::set<unsigned> seen;
    for (size_t i = 0; i < steps.size(); ++i) {
        const WalkStep& step = steps[i];
        const std::string where = "combination " + std::to_string(step.on) + ", frame " + std::to_string(step.frame);
        if (step.on != current && seen.count(step.on)) {
            EXPECT_EQ(liveVariantOf(step.on), 0u) << where << ": used " << kVariantBound << " combinations ago, still linked";
        }
        seen.insert(step.on);
        const Frame actual = drawStep(*specialised, defaults, step, &current);
        expectSamePicture(actual, expected[i], where);
        expectBounded(fixedPrograms, where);
        mostAlive = std::max(mostAlive, liveVariantCount());
        if (i + 1 == steps.size() || steps[i + 1].on != step.on) {
            EXPECT_NE(liveVariantOf(step.on), 0u) << where << ": its variant never drew";
        }
    }
    EXPECT_EQ(mostAlive, kVariantBound) << "the walk never filled the context's variants";

    EXPECT_CLEAN_GL(specialised->deinstantiate());
    EXPECT_CLEAN_GL(general->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
}

// Two instances on one context: one stays on its combination while the other walks through
// more than the bound, first both drawing every frame, then the first paused (a layer the host
// does not show for a while). What an instance draws with is never released under it; when
// the walker goes, the other goes on with the same program.
TEST_F(MainVariantBoundGLTest, AnotherInstancesWalkNeverReleasesWhatAnInstanceDrawsWith)
{
    useOwnContext();
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    constexpr unsigned kStay = 32u | 4u;  // "Person", "Inertia"
    constexpr size_t kTogether = 5;             // combinations of the walk drawn beside it
    const std::vector<WalkStep> walk = stepsOf(kWalk);
    const size_t together = kTogether * kFramesPerCombination;
    // The staying instance draws the frames of the walk's first part, then two more.
    std::vector<WalkStep> stay;
    for (size_t i = 0; i < together + 2; ++i)
        stay.push_back({kStay, int(i)});
    auto generalWalk = instantiateGeneral();
    auto generalStay = instantiateGeneral();
    ASSERT_TRUE(generalWalk && generalStay);
    const std::vector<float> defaults = readParameters(*generalWalk);
    const std::vector<Frame> expectedWalk = drawSteps(*generalWalk, defaults, walk);
    const std::vector<Frame> expectedStay = drawSteps(*generalStay, defaults, stay);
    const int fixedPrograms = hostlib::countGLObjects().programs;

    auto staying = instantiate(kWidth, kHeight);
    auto walking = instantiate(kWidth, kHeight);
    ASSERT_TRUE(staying && walking);
    unsigned stayingOn = ~0u, walkingOn = ~0u;
    GLuint stayingProgram = 0;
    for (size_t i = 0; i < walk.size(); ++i) {
        const std::string where = "walk frame " + std::to_string(i);
        if (i < together) {
            expectSamePicture(drawStep(*staying, defaults, stay[i], &stayingOn), expectedStay[i], "staying, " + where);
            if (i == 0)
                stayingProgram = liveVariantOf(kStay);
        }
        expectSamePicture(drawStep(*walking, defaults, walk[i], &walkingOn), expectedWalk[i], "walking, " + where);
        expectBounded(fixedPrograms, where);
        EXPECT_EQ(liveVariantOf(kStay), stayingProgram) << where << ": the staying instance's variant was released";
    }
    ASSERT_NE(stayingProgram, 0u);

    EXPECT_CLEAN_GL(walking->deinstantiate());
    EXPECT_EQ(liveVariantOf(kStay), stayingProgram);
    for (size_t i = together; i < stay.size(); ++i) {
        expectSamePicture(drawStep(*staying, defaults, stay[i], &stayingOn), expectedStay[i],
                          "staying alone, frame " + std::to_string(i));
        EXPECT_EQ(liveVariantOf(kStay), stayingProgram) << "linked again after the other instance went";
    }

    EXPECT_CLEAN_GL(staying->deinstantiate());
    EXPECT_CLEAN_GL(generalStay->deinstantiate());
    EXPECT_CLEAN_GL(generalWalk->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects(), before) << hostlib::describe(hostlib::countGLObjects());
}

// Two instances of the general program on one context, with the same settings, input and
// host times, drawn alternately: each draws every frame as one instance alone does. What one
// carries from frame to frame is its own, whatever they share on the context (on host time,
// as the fixture sets it).
TEST_F(MainVariantBoundGLTest, TwoInstancesDrawnAlternatelyDrawWhatOneDrawsAlone)
{
    useOwnContext();
    constexpr int kFrames = 6;
    // "Person" with "Studio_3D", with it and "Inertia", with "Inertia" alone; "Full Frame" with "Studio_3D".
    for (const unsigned on : {32u | 1u, 32u | 1u | 4u, 32u | 4u, 1u}) {
        const std::string which = "combination " + std::to_string(on);
        std::vector<WalkStep> steps;
        for (int f = 0; f < kFrames; ++f)
            steps.push_back({on, f});
        std::vector<Frame> alone;
        std::vector<float> defaults;
        {
            auto single = instantiateGeneral();
            ASSERT_TRUE(single);
            defaults = readParameters(*single);
            alone = drawSteps(*single, defaults, steps);
            EXPECT_CLEAN_GL(single->deinstantiate());
        }
        auto first = instantiateGeneral();
        auto second = instantiateGeneral();
        ASSERT_TRUE(first && second);
        unsigned firstOn = ~0u, secondOn = ~0u;
        for (int f = 0; f < kFrames; ++f) {
            const std::string where = which + ", frame " + std::to_string(f);
            expectSamePicture(drawStep(*first, defaults, steps[f], &firstOn), alone[f], "first, " + where);
            expectSamePicture(drawStep(*second, defaults, steps[f], &secondOn), alone[f], "second, " + where);
        }
        EXPECT_CLEAN_GL(first->deinstantiate());
        EXPECT_CLEAN_GL(second->deinstantiate());
    }
}

#if !defined(_WIN32)
// The test build breaks every variant on request ("QP_FAULTS"): the instance still starts,
// the general program draws the same picture, and a broken variant is compiled once only.
TEST_F(MainVariantGLTest, AFailedVariantIsNotRetriedAndTheGeneralProgramDraws)
{
    auto faulty = qptest::loadPlugin(qptest::faultPluginPath());
    ASSERT_TRUE(faulty);
    const hostlib::GLObjectCensus before = hostlib::countGLObjects();
    auto general = instantiateGeneral(faulty.get());
    ASSERT_TRUE(general);

    setenv("QP_FAULTS", "main-variant", 1);
    testing::internal::CaptureStdout();
    auto broken = instantiate(kWidth, kHeight, faulty.get());
    ASSERT_TRUE(broken) << "a broken variant must not fail InitGL";
    const std::vector<float> defaults = readParameters(*general);
    applySettings(*general, defaults, {{kScope, kScopePerson}, {kStudio3D, 1}});
    applySettings(*broken, defaults, {{kScope, kScopePerson}, {kStudio3D, 1}});
    for (int f = 0; f < 3; ++f) {
        const Frame expected = clipFrame(*general, f, 4.0);
        const Frame actual = clipFrame(*broken, f, 4.0);
        expectSamePicture(actual, expected, "frame " + std::to_string(f));
        EXPECT_EQ(compare(actual, expected).exactShare, 1.0) << "the same program drew both";
    }
    const std::string log = testing::internal::GetCapturedStdout();
    unsetenv("QP_FAULTS");

    // Two variants asked for: the defaults' at InitGL and the one with "Studio_3D" on.
    size_t failures = 0;
    for (size_t at = log.find("failed to compile"); at != std::string::npos; at = log.find("failed to compile", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << log;

    EXPECT_CLEAN_GL(broken->deinstantiate());
    EXPECT_CLEAN_GL(general->deinstantiate());
    EXPECT_EQ(hostlib::countGLObjects().programs, before.programs);
    faulty->deinitialise();
}
#endif

}  // namespace
