// qp-bench: loads the built plugin through the host library and measures it; see README.md.
//
//   qp-bench [--out DIR] [--only SCENARIO]... [--size WxH]... [--frames N] [--general-main] [--plugin PATH]
//            [--stage-plugin PATH]
//   qp-bench --smoke [--out DIR]     every scenario for a couple of tiny frames; fails on any problem
#include "AllocationCounter.h"
#include "BenchHost.h"
#include "CopyPass.h"
#include "MachineInfo.h"
#include "Measurements.h"
#include "ProgramKeeper.h"
#include "Report.h"

#include "NumberParsing.h"
#include "hostlib/HeadlessGL.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qpbench;

// Filled by parseOptions, with these initial values as the defaults that --help shows. An empty
// list or 0 frames means that the scenario or its run plan decides.
struct Options {
    bool smoke = false;
    bool memory = true;
    bool init = true;
    bool generalMain = false;  // every instance draws with the general main program ("FX_GENERAL_MAIN")
    std::string outDir = ".";
    std::vector<std::string> only;
    std::vector<OutputSize> sizes;  // instead of each scenario's own sizes
    std::vector<qprender::ParameterAssignment> extraSettings;  // after each scenario's own
    int frames = 0;                 // timed frames per scenario and size instead of the plan's
    bool firstUse = false;          // only the first use of each feature, printed
    bool shaderCache = false;       // leave Mesa's shader disk cache as the environment has it
    std::string plugin = QP_BENCH_PLUGIN;
    std::string stagePlugin = QP_BENCH_STAGE_PLUGIN;
};

// Nothing when the run should go on; otherwise the exit code to stop with (0 after --help).
std::optional<int> parseOptions(int argc, char** argv, Options* options)
{
    CLI::App app{"Measures the built plugin through plugMain on a headless GL context; see bench/README.md."};
    app.add_flag("--smoke", options->smoke, "every scenario for a couple of tiny frames; fails on any problem");
    app.add_option("--out", options->outDir, "folder for RESULTS.md and results.json")->capture_default_str();
    app.add_option("--only", options->only, "measure only this scenario (repeatable)");
    std::vector<std::string> sizes;
    app.add_option("--size", sizes, "output size WxH instead of each scenario's sizes (repeatable)");
    std::vector<std::string> assignments;
    app.add_option("--set", assignments, "NAME=VALUE on top of every scenario's own settings (repeatable)");
    // The range check applies only to a value that is given, so 0 stays free to mean that the
    // option was left out.
    app.add_option("--frames", options->frames, "timed frames per scenario and size")->check(CLI::Range(1, 10000));
    bool noMemory = false, noInit = false;
    app.add_flag("--first-use", options->firstUse,
                 "only the first use of the matte, debris and each main-program variant, as a table on stdout");
    app.add_flag("--shader-cache", options->shaderCache, "keep Mesa's shader disk cache (a warm start)");
    app.add_flag("--no-memory", noMemory, "skip the GL memory census");
    app.add_flag("--no-init", noInit, "skip the InitGL measurement");
    app.add_flag("--general-main", options->generalMain,
                 "every instance draws with the general main program, as before its variants existed");
    app.add_option("--plugin", options->plugin, "the shipped plugin")->capture_default_str();
    app.add_option("--stage-plugin", options->stagePlugin, "its stage-clock variant")->capture_default_str();
    // CLI11 throws for --help as well as for bad arguments, so this one handler serves both: exit
    // prints the fitting text and returns the code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }
    options->memory = !noMemory;
    options->init = !noInit;
    // Sizes and assignments are taken as plain text above and checked here, so that a malformed
    // one ends with our own message and exit code 2.
    for (const std::string& text : sizes) {
        const auto size = qprender::parsePictureSize(text, 16, 16384);
        if (!size) {
            std::fprintf(stderr, "qp-bench: --size wants WxH, each side 16 to 16384: %s\n", text.c_str());
            return 2;
        }
        options->sizes.push_back(OutputSize{size->width, size->height});
    }
    for (const std::string& text : assignments) {
        const size_t equals = text.find('=');
        // Only the first equals sign splits: A=b=c sets A to "b=c". An empty value is accepted, an
        // empty name is not.
        if (equals == std::string::npos || equals == 0) {
            std::fprintf(stderr, "qp-bench: --set wants NAME=VALUE: %s\n", text.c_str());
            return 2;
        }
        options->extraSettings.push_back({text.substr(0, equals), text.substr(equals + 1)});
    }
    // --only and --set still combine with --smoke; only sizes and frame counts clash with it.
    if (options->smoke && (!options->sizes.empty() || options->frames > 0)) {
        std::fprintf(stderr, "qp-bench: --smoke sets its own sizes and frames\n");
        return 2;
    }
    return std::nullopt;
}

// Does not create folders, so main makes the output folder first. When the file cannot be opened
// the insertion does nothing and the result is false.
bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

// Ids must match exactly. Without --only every scenario is selected.
bool selected(const Options& options, const Scenario& scenario)
{
    if (options.only.empty())
        return true;
    for (const std::string& id : options.only)
        if (id == scenario.id)
            return true;
    return false;
}

// The smoke run's own checks: each measurement produced numbers, and the counters see what
// they are meant to see (the plugin's allocations do reach the replaced operator new).
void checkSmokeRun(const BenchResults& results, bool pluginAllocationsSeen, std::vector<std::string>* problems)
{
    // Each finding is appended to the run's problems, and any problem makes main return 1 in a
    // smoke run.
    if (!pluginAllocationsSeen)
        problems->push_back("smoke: instantiating made no allocation through the bench's operator new");
    for (const FrameResult& f : results.frames) {
        if (f.frameMs.count == 0 || f.frameMs.median <= 0 || f.copyFloorMs.median <= 0)
            problems->push_back("smoke: no frame times for " + f.scenario + " at " + f.size.label());
        if (!f.mainCaptured || f.mainAloneMs.median <= 0)
            problems->push_back("smoke: no main-alone time for " + f.scenario + " at " + f.size.label());
    }
    for (const StageResult& s : results.stages)
        if (s.frames == 0)
            problems->push_back("smoke: no stage readings for " + s.scenario + " at " + s.size.label());
    // The loops over debris costs and flips check only the results that exist, so a run narrowed
    // with --only is not faulted for leaving these out.
    for (const DebrisCostResult& cost : results.debrisCost)
        if (cost.withMs.count == 0 || !cost.mainCaptured)
            problems->push_back("smoke: no debris cost at " + cost.size.label());
    for (const MemoryResult& r : results.memory)
        if (r.snapshot.textureBytes == 0 || r.snapshot.programs == 0)
            problems->push_back("smoke: no GL memory seen for " + r.scenario);
    for (const FlipResult& flip : results.flips)
        if (flip.flipFramesMs.empty() || flip.steadyAfterMs.count == 0)
            problems->push_back("smoke: no frames around a flip at " + flip.size.label());
    // InitGL times and the census are expected of every smoke run, so --smoke together with
    // --no-init or --no-memory ends with a problem.
    if (results.init.firstInstantiateMs.empty())
        problems->push_back("smoke: no InitGL times");
    if (results.memory.empty())
        problems->push_back("smoke: no GL memory census");
}

// The first use of each feature that makes programs when it is first chosen, one instance each
// on a fresh context: the person matte switched on mid-clip and from the first frame, debris,
// and each switch of the main program turned the other way from the defaults.
int measureFirstUses(LoadedPlugin& plugin, const Options& options, hostlib::HeadlessGLContext& home)
{
    using Settings = std::vector<qprender::ParameterAssignment>;
    const Settings person = {{"Scope", "Person"}};
    // Takes the first list by value and appends to that copy: plus(person, matte) is the scope
    // followed by the mask source, and `person` stays as it was for the other cases.
    auto plus = [](Settings a, const Settings& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Settings matte = {{"Mask_Source", "Person Matte"}};
    // The flags after the settings are positional: keyed input, from the first frame, wait for the
    // matte. For a case from the first frame, measureSwitch creates the instance with the second
    // list of settings and does not use the first.
    const std::vector<SwitchCase> cases = {
        {"\"Mask_Source\" \"Person Matte\"", person, matte, false, false, true},
        {"the defaults from the first frame", person, person, true, true},
        {"\"Mask_Source\" \"Person Matte\" from the first frame", person, plus(person, matte), false, true, true},
        {"\"Debris\" 1, \"Material\" \"Leaf Paper\"", person, {{"Debris", "1"}, {"Material", "Leaf Paper"}}, true},
        {"\"Motion_Mode\" \"Motion\" (the reveal and its variant)", person, {{"Motion_Mode", "Motion"}}, true},
        {"variant: \"Studio_3D\" 1", person, {{"Studio_3D", "1"}}, true},
        {"variant: \"Volume_3D\" 1", person, {{"Volume_3D", "1"}}, true},
        {"variant: \"Inertia\" 0", person, {{"Inertia", "0"}}, true},
        {"variant: \"Shapes\" 1", person, {{"Shapes", "1"}}, true},
        {"variant: \"Scope\" \"Full Frame\"", person, {{"Scope", "Full Frame"}}, true},
    };
    // One size for the whole table: only the first --size counts here.
    const OutputSize size = options.sizes.empty() ? OutputSize{640, 360} : options.sizes.front();
    // An upper limit. measureSwitch stops sooner once the feature has been drawn for a few frames
    // and its least number of frames has passed.
    const int framesAfter = options.frames > 0 ? options.frames : 150;
    std::vector<std::string> problems;
    std::printf("| first use | steady ms | switch frame ms | worst frame ms | frames over 2 × steady | matte drawn on frame "
                "| worst while made | with the matte, median |\n|---|---|---|---|---|---|---|---|\n");
    for (const SwitchCase& change : cases) {
        // Unlike in the scenario run, --only is matched here as part of the case's name, and only
        // its first value is used: "Debris" picks the debris row.
        if (!options.only.empty() && change.name.find(options.only.front()) == std::string::npos)
            continue;
        std::fprintf(stderr, "qp-bench: first use of %s at %s\n", change.name.c_str(), size.label().c_str());
        const SwitchResult r = measureSwitch(plugin, change, size, framesAfter, home, &problems);
        // A case that could not be set up has no frames, and its reason is already in `problems`.
        // The worst frame and framesMs[0] below need at least one.
        if (r.framesMs.empty())
            continue;
        const double worst = *std::max_element(r.framesMs.begin(), r.framesMs.end());
        // Cases from the first frame have no steady frames. Their 0 switches off the count of slow
        // frames and becomes a dash in the table.
        const double steady = r.steadyMs.count > 0 ? r.steadyMs.median : 0.0;
        int slow = 0;
        std::string frames;
        for (size_t i = 0; i < r.framesMs.size(); ++i) {
            // With a steady median of 10 ms, a frame of 20 ms does not count and one of 21 ms
            // does.
            slow += steady > 0 && r.framesMs[i] > 2 * steady ? 1 : 0;
            frames += " " + std::to_string(static_cast<int>(r.framesMs[i] + 0.5));
        }
        std::fprintf(stderr, "qp-bench:   frames after the switch, ms:%s\n", frames.c_str());
        // Counted from 0 at the first frame after the switch; a negative number means that the
        // matte was never drawn.
        const std::string drawnAt = change.waitForMatte ? std::to_string(r.matteDrawnAt) : std::string("–");
        // Until the matte is drawn, and from then on (its own cost).
        std::string whileMade = "–", withMatte = "–";
        if (change.waitForMatte && r.matteDrawnAt >= 0) {
            // Splits the frames at the first one with the matte: drawn at 12 of 17 frames, 0 to 11
            // are the making and 12 to 16 the matte's own cost.
            const auto drawn = r.framesMs.begin() + r.matteDrawnAt;
            // If the matte came on the very first frame nothing precedes it. max_element on that
            // empty range would return the matte's own frame as the worst while making, so the
            // dash stays.
            if (drawn != r.framesMs.begin())
                whileMade = std::to_string(static_cast<int>(*std::max_element(r.framesMs.begin(), drawn) + 0.5));
            withMatte = std::to_string(static_cast<int>(summarise({drawn, r.framesMs.end()}).median + 0.5));
        }
        // The temporary string behind the steady figure lives until this call ends, so its c_str()
        // may be passed but not stored.
        std::printf("| %s | %s | %.0f | %.0f | %d | %s | %s | %s |\n", r.name.c_str(),
                    r.steadyMs.count > 0 ? std::to_string(static_cast<int>(steady + 0.5)).c_str() : "–", r.framesMs[0],
                    worst, slow, drawnAt.c_str(), whileMade.c_str(), withMatte.c_str());
        std::fflush(stdout);
    }
    // Progress and problems go to stderr, which leaves only the table on stdout.
    for (const std::string& problem : problems)
        std::fprintf(stderr, "qp-bench: %s\n", problem.c_str());
    return problems.empty() ? 0 : 1;
}

}  // namespace

// The order of the steps matters: the environment is set before the plugins are loaded, InitGL is
// timed before the scenarios compile anything, the keepers span the scenarios, debris costs and
// flips, and the census follows their release. A measurement that fails adds to `problems` and the
// run goes on; only a failed setup or unwritable results end it with 1.
int main(int argc, char** argv)
{
    Options options;
    if (const std::optional<int> exitCode = parseOptions(argc, argv, &options))
        return *exitCode;
    // Switches left in a developer's shell would change what is measured; the disk cache would
    // turn the InitGL numbers into cache look-ups.
    unsetenv("FX_PASS_TIMES");
    unsetenv("FX_PERF");
    unsetenv("FX_DEMO_CLOCK");
    if (options.generalMain)
        setenv("FX_GENERAL_MAIN", "", 1);
    else
        unsetenv("FX_GENERAL_MAIN");
    // With --shader-cache the variable is not touched, so a value inherited from the shell still
    // holds.
    if (!options.shaderCache)
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    // The steady scenarios measure frames with everything made, from an instance's first frame
    // on; --first-use measures what making it costs a live host's frames.
    if (options.firstUse)
        unsetenv("FX_FIRST_USE_WAITS");
    else
        setenv("FX_FIRST_USE_WAITS", "", 1);

    BenchResults results;
    results.smoke = options.smoke;
    // Read before the bench puts its own load on the machine, and kept aside until the machine is
    // described at the end.
    const std::string loadAtStart = loadAverage();
    // A reference into the results, so whatever a measurement reports from here on is part of what
    // the report functions receive.
    std::vector<std::string>& problems = results.problems;

    std::string error;
    auto plugin = LoadedPlugin::load(options.plugin, &error);
    auto stagePlugin = plugin ? LoadedPlugin::load(options.stagePlugin, &error) : nullptr;
    auto context = hostlib::HeadlessGLContext::create(&error);
    // Evaluated from left to right: the context is made current before the GL functions are
    // loaded, and nothing is called on a null pointer.
    if (!plugin || !stagePlugin || !context || !context->makeCurrent() || !hostlib::loadGLFunctions(&error)) {
        std::fprintf(stderr, "qp-bench: %s\n", error.c_str());
        return 1;
    }
    CopyPass copy;
    if (!copy.create()) {
        std::fprintf(stderr, "qp-bench: the copy pass does not compile\n");
        return 1;
    }

    // Leaves before any scenario is measured, so this mode writes no result files; its table on
    // stdout is the whole output.
    if (options.firstUse) {
        const int exitCode = measureFirstUses(*plugin, options, *context);
        copy.release();
        stagePlugin->close();
        plugin->close();
        return exitCode;
    }

    std::vector<Scenario> scenarios = benchmarkScenarios(options.smoke);
    // Appended, so an extra setting comes after the scenario's own when both name the same
    // parameter. The debris and flip measurements and the census see the extras too, since they
    // use these same scenarios.
    for (Scenario& scenario : scenarios)
        scenario.settings.insert(scenario.settings.end(), options.extraSettings.begin(), options.extraSettings.end());
    // Shared by the InitGL measurement, the census and the allocation probe; --size does not
    // change it.
    const OutputSize memorySize = options.smoke ? OutputSize{256, 16} : OutputSize{1920, 1080};

    // First, while the process has compiled nothing yet.
    if (options.init) {
        std::fprintf(stderr, "qp-bench: InitGL\n");
        // Dereferenced without a check, so benchmarkScenarios must keep this id in full and smoke
        // runs alike. --only does not narrow this measurement; --no-init skips it.
        const Scenario& initScenario = *findScenario(scenarios, "half-scale");
        results.init = measureInit(*plugin, initScenario, memorySize, runPlanFor(memorySize, options.smoke), *context,
                                   &problems);
    }

    ProgramKeeper keeper, stageKeeper;
    // The second keeper is started only if the first one was. A failure is noted and the scenarios
    // are measured all the same.
    if (!keeper.start(*plugin, scenarios, &error) || !stageKeeper.start(*stagePlugin, scenarios, &error))
        problems.push_back("the program keeper did not start: " + error);

    // Drops what InitGL and the keepers' start may have recorded. The list read after the flips
    // covers the scenarios, debris costs and flips.
    clearAllocationSites();
    for (const Scenario& scenario : scenarios) {
        if (!selected(options, scenario))
            continue;
        for (const OutputSize& size : options.sizes.empty() ? scenario.sizes : options.sizes) {
            // The plan follows from the size; --frames replaces only its number of timed frames.
            RunPlan plan = runPlanFor(size, options.smoke);
            if (options.frames > 0)
                plan.withTimedFrames(options.frames);
            std::fprintf(stderr, "qp-bench: %s at %s\n", scenario.id.c_str(), size.label().c_str());
            const ScenarioResult measured = measureScenario(*plugin, *stagePlugin, scenario, size, plan, copy, &problems);
            // emplace_back returns a reference into the vector, which the next scenario's
            // emplace_back may invalidate. It is used only for the progress line below.
            const FrameResult& frames = results.frames.emplace_back(measured.frames);
            const StageResult& stages = results.stages.emplace_back(measured.stages);
            std::fprintf(stderr, "qp-bench:   frame %.1f ms (copy %.1f, main alone %.1f), stage-clocked frame %.1f ms\n",
                         frames.frameMs.median, frames.copyFloorMs.median, frames.mainAloneMs.median,
                         stages.meanFrameMs);
        }
    }
    // Debris from the host's side at the size a show plays: the inertia scenario's frames with
    // and without the debris settings, in turn.
    if (const Scenario* debris = findScenario(scenarios, "debris"); debris && selected(options, *debris)) {
        // The baseline is needed even when --only names just "debris", so it is looked up without
        // asking selected(). Its id must exist in benchmarkScenarios.
        const Scenario& inertia = *findScenario(scenarios, "inertia");
        // The scenario's own sizes are not used here: one fixed size, or whatever --size lists.
        const std::vector<OutputSize> sizes =
            options.sizes.empty() ? std::vector<OutputSize>{options.smoke ? OutputSize{256, 144} : OutputSize{1280, 720}}
                                  : options.sizes;
        for (const OutputSize& size : sizes) {
            RunPlan plan = runPlanFor(size, options.smoke);
            if (options.frames > 0)
                plan.withTimedFrames(options.frames);
            std::fprintf(stderr, "qp-bench: debris cost at %s\n", size.label().c_str());
            const DebrisCostResult& cost =
                results.debrisCost.emplace_back(measureDebrisCost(*plugin, inertia, *debris, size, plan, &problems));
            std::fprintf(stderr, "qp-bench:   added %.1f ms a frame (main alone %.1f)\n", cost.addedMs.median,
                         cost.mainAloneMs.median);
        }
    }
    // A switch of the main program flipped live, in the scenario where every switch is off:
    // with the variants, and with the general program only, as before they existed.
    if (const Scenario* person = findScenario(scenarios, "person"); person && selected(options, *person)) {
        const std::vector<OutputSize> sizes =
            options.sizes.empty() ? std::vector<OutputSize>{options.smoke ? OutputSize{256, 144} : OutputSize{1280, 720}}
                                  : options.sizes;
        for (const OutputSize& size : sizes)
            for (const bool generalOnly : {false, true}) {
                // Two rounds for each size. Under --general-main the first round draws with the
                // general program as well, since the call below combines both conditions.
                std::fprintf(stderr, "qp-bench: \"Studio_3D\" flipped at %s%s\n", size.label().c_str(),
                             generalOnly ? ", general main program" : "");
                // Switches "Studio_3D" between 1 and 0 on the person scenario's settings. The plan
                // comes straight from runPlanFor, so --frames has no effect on flips.
                const FlipResult& flip = results.flips.emplace_back(
                    measureFlip(*plugin, *person, {"Studio_3D", "1"}, {"Studio_3D", "0"}, size,
                                generalOnly || options.generalMain, runPlanFor(size, options.smoke), &problems));
                // A flip that failed may have no frames, hence the 0.0 in place of the first one.
                std::fprintf(stderr, "qp-bench:   steady %.1f ms, flip frame %.1f ms, steady after %.1f ms\n",
                             flip.steadyBeforeMs.median, flip.flipFramesMs.empty() ? 0.0 : flip.flipFramesMs[0],
                             flip.steadyAfterMs.median);
            }
    }
    // Read before the census and the probe below, so that their instances add nothing to the list.
    results.allocationSites = recordedAllocationSites();
    keeper.release();
    stageKeeper.release();

    // "person" and "person-matte" differ only in the matte: its GL memory is theirs apart.
    for (const char* id : {"defaults", "half-scale", "debris", "person", "person-matte"}) {
        if (!options.memory)
            break;
        // Looked up before the selection is known, so every id in this list must exist in
        // benchmarkScenarios, whatever --only says.
        if (!selected(options, *findScenario(scenarios, id)))
            continue;
        std::fprintf(stderr, "qp-bench: GL memory, %s\n", id);
        const std::vector<MemoryResult> memory = measureMemory(
            *plugin, *findScenario(scenarios, id), memorySize, runPlanFor(memorySize, options.smoke), &problems);
        // One scenario can yield several results, so they are appended to a flat list; each
        // carries its scenario's name.
        results.memory.insert(results.memory.end(), memory.begin(), memory.end());
    }

    // The plugin's own allocations must reach our operator new, or "none per frame" means nothing.
    beginAllocationWindow(false);
    // Creating an instance is the whole test: a single allocation counted inside the window proves
    // the path. The window is closed before the probe is released, and a probe that could not be
    // created has nothing to release.
    auto probe = EffectSlot::create(*plugin, memorySize, {}, &error);
    const bool pluginAllocationsSeen = endAllocationWindow().allocations > 0;
    results.pluginAllocationsCounted = pluginAllocationsSeen;
    if (probe)
        probe->release();
    // Reported in full runs too, because it voids every allocation count in the results, not just
    // the smoke check.
    if (!pluginAllocationsSeen)
        problems.push_back("the plugin's allocations do not reach the bench's operator new: counts are void");

    results.machine = describeMachine();
    // Set after the line above, which replaces the whole machine description and would wipe an
    // earlier value.
    results.machine.loadAtStart = loadAtStart;
    // Runs once all results are in and before the report is built, so its findings are among the
    // problems that the report is given.
    if (options.smoke)
        checkSmokeRun(results, pluginAllocationsSeen, &problems);

    // The copy pass and both plugins go while the context still exists; the context is dropped
    // last.
    copy.release();
    plugin->close();
    stagePlugin->close();
    context.reset();

    const std::string markdown = resultsMarkdown(results);
    std::error_code folderError;
    // The error_code overload reports failure without throwing, and a folder that already exists
    // is no error.
    std::filesystem::create_directories(options.outDir, folderError);
    // Stops at the first failure: without the folder neither file is tried, and without RESULTS.md
    // the JSON is not written.
    const bool written = !folderError && writeFile(options.outDir + "/RESULTS.md", markdown) &&
                         writeFile(options.outDir + "/results.json", resultsJson(results));
    // Printed before the write is judged, so the measurements are not lost when the folder cannot
    // be written.
    std::fputs(markdown.c_str(), stdout);
    if (!written) {
        std::fprintf(stderr, "qp-bench: cannot write the results into %s\n", options.outDir.c_str());
        return 1;
    }
    for (const std::string& problem : problems)
        std::fprintf(stderr, "qp-bench: problem: %s\n", problem.c_str());
    // Outside a smoke run problems are printed but the exit code stays 0; a script that needs a
    // failing code has to use --smoke.
    return options.smoke && !problems.empty() ? 1 : 0;
}
