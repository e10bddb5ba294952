#include "Scenarios.h"

namespace qpbench {

namespace {

using Settings = std::vector<qprender::ParameterAssignment>;

Settings plus(Settings base, const Settings& more)
{
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

}  // namespace

std::vector<Scenario> benchmarkScenarios(bool smoke)
{
    // Smoke frames are wide and short: the fields are 480 texels wide at the output's aspect,
    // so a short frame keeps them small too.
    const std::vector<OutputSize> standard = smoke ? std::vector<OutputSize>{{256, 16}, {320, 20}}
                                                   : std::vector<OutputSize>{{1280, 720}, {1920, 1080}};
    // Above 4,000,000 pixels at full render scale ("Auto" keeps full size up to ~9.8 MP), so the
    // inertia low-pass runs once at field resolution. 16:9 like the others, with the same fields.
    const std::vector<OutputSize> big = smoke ? std::vector<OutputSize>{{384, 24}}
                                              : std::vector<OutputSize>{{2688, 1512}};
    // A tiny output has the same 480 × 270 fields and almost no main pass: against the same
    // scenario at full size it shows what the fields cost.
    std::vector<OutputSize> withTiny = standard;
    if (!smoke)
        withTiny.insert(withTiny.begin(), OutputSize{320, 180});

    // Inertia is on by default; the person scenarios switch it off until "inertia" adds it.
    const Settings person = {{"Scope", "Person"}, {"Edge_Smooth", "0.8"}, {"Inertia", "0"}};
    const Settings motion = plus(person, {{"Motion_Mode", "Motion"}});
    const Settings inertia = plus(motion, {{"Inertia", "2"}});
    const Settings debris = plus(inertia, {{"Material", "Leaf Paper"}, {"Debris", "1"}});
    const Settings halfScale = plus(inertia, {{"Render_Scale", "50%"}});
    // Every switch of the main program on: no variant leaves anything out.
    const Settings allOn = plus(inertia, {{"Studio_3D", "1"}, {"Volume_3D", "1"}, {"Shapes", "1"}});
    // The mask from the built-in network instead of the input's alpha: its passes run once per
    // frame at the network's own size, whatever the output size. Against "person" it shows the
    // network's cost.
    const Settings personMatte = plus(person, {{"Mask_Source", "Person Matte"}});
    // Every piece alive at once: Sand Dust spawns three times as often as Leaf Paper, so
    // the 96 are back in the air within a few frames.
    const Settings debrisAll = plus(inertia, {{"Material", "Sand Dust"}, {"Debris", "1"}});
    // The debris composite's floor: a "Material" chosen but a still subject, so nothing breaks off.
    const std::vector<OutputSize> withUhd = smoke ? std::vector<OutputSize>{{320, 20}, {512, 32}}
                                                  : std::vector<OutputSize>{{1920, 1080}, {3840, 2160}};

    return {
        {"defaults", "defaults (\"Full Frame\"), opaque input", {}, false, standard},
        {"person", "\"Person\", keyed, \"Edge_Smooth\" 0.8, \"Inertia\" 0", person, true, standard},
        {"person-matte", "\"Person\", \"Mask_Source\" \"Person Matte\", opaque input", personMatte, false, standard},
        {"motion", "+ \"Motion_Mode\" \"Motion\"", motion, true, standard},
        {"inertia", "+ \"Inertia\" 2 (moving subject)", inertia, true, withTiny},
        {"all-on", "inertia + \"Studio_3D\" 1, \"Volume_3D\" 1, \"Shapes\" 1 (every switch on)", allOn, true, standard},
        {"debris", "+ \"Debris\" 1, \"Material\" \"Leaf Paper\"", debris, true, standard},
        {"debris-still", "debris, the subject standing still (no piece alive)", debris, true, withUhd, true},
        {"debris-all", "inertia + \"Debris\" 1, \"Material\" \"Sand Dust\" (all pieces alive)", debrisAll, true,
         withUhd},
        {"half-scale", "inertia + \"Render_Scale\" \"50%\"", halfScale, true, standard},
        {"big-inertia", "inertia above 4 MP (inertia spread pass)", inertia, true, big},
    };
}

const Scenario* findScenario(const std::vector<Scenario>& scenarios, const std::string& id)
{
    for (const Scenario& scenario : scenarios)
        if (scenario.id == id)
            return &scenario;
    return nullptr;
}

}  // namespace qpbench
