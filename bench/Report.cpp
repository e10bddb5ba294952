/*
 * Turns the collected benchmark results into two texts: a Markdown report of tables and prose, and
 * a JSON document that also carries figures the tables leave out, such as failed frames. The
 * results are only read; nothing is measured or saved here. The Markdown side joins records by
 * scenario, output size or instance count and prints a dash or a zero where a figure is absent.
 * The JSON side walks the same lists in order and rounds times and ratios.
 */
#include "Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qpbench {

// Keys in the order they are written, so the file reads like the tables.
using Json = nlohmann::ordered_json;

namespace {

// Rounds through printf: 12.34 gives "12.3" with one decimal and "12" with none. Text longer than
// the buffer is cut off, not written past its end.
std::string fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// One MiB is 1048576 bytes, so 1572864 bytes read "1.5".
std::string mebibytes(uint64_t bytes) { return fixed(static_cast<double>(bytes) / (1024.0 * 1024.0), 1); }

// A divisor of zero or less gives 0 instead of infinity or NaN. A 0 in a table can therefore mean
// a zero numerator or that there was nothing to compare with.
double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The output size is not compared, so this relies on a scenario having its memory results at one
// size; otherwise the first match in the list wins. The pointer leads into results.memory and is
// good only while that vector stays unchanged.
const MemoryResult* memoryOf(const BenchResults& results, const std::string& scenario, int instances)
{
    for (const MemoryResult& memory : results.memory)
        if (memory.scenario == scenario && memory.instances == instances)
            return &memory;
    return nullptr;
}

uint64_t imageBytes(const GLMemorySnapshot& snapshot) { return snapshot.textureBytes + snapshot.renderbufferBytes; }

// Formats without a case fall back to their hexadecimal value, so GL_R11F_G11F_B10F prints as
// 0x8C3A. The JSON uses these names too, so a new case here changes both outputs.
std::string formatName(GLenum format)
{
    switch (format) {
    case GL_RGBA8: return "RGBA8";
    case GL_RGBA16F: return "RGBA16F";
    case GL_RGBA32F: return "RGBA32F";
    case GL_R8: return "R8";
    case GL_RG16F: return "RG16F";
    case GL_R32F: return "R32F";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04X", format);
        return text;
    }
    }
}

// "6 × 480×270 RGBA16F, 2 × 1920×1080 RGBA8": the images of one snapshot, grouped.
std::string imageBreakdown(const GLMemorySnapshot& snapshot)
{
    // Groups stay in order of first appearance and are found by their printed text. Two images
    // fall together exactly when size, depth, format and kind print alike; the number of levels
    // plays no part.
    std::vector<std::pair<std::string, int>> groups;
    for (const GLImageAllocation& image : snapshot.images) {
        // The depth is added only above 1: a flat image reads "480×270 RGBA16F", one with four
        // layers "480×270×4 RGBA16F".
        std::string key = std::to_string(image.width) + "×" + std::to_string(image.height) +
                          (image.depth > 1 ? "×" + std::to_string(image.depth) : "") + " " +
                          formatName(image.internalFormat) + (image.renderbuffer ? " renderbuffer" : "");
        bool found = false;
        for (auto& group : groups)
            if (group.first == key) {
                ++group.second;
                found = true;
            }
        if (!found)
            groups.emplace_back(key, 1);
    }
    std::string text;
    for (const auto& group : groups)
        text += (text.empty() ? "" : ", ") + std::to_string(group.second) + " × " + group.first;
    return text;
}

double median(const std::vector<double>& values) { return summarise(values).median; }

// Debris pieces alive over the bracketed frames (read back by the benchmark build), or a dash.
std::string livingPiecesCell(const StageResult& s)
{
    // A negative maximum marks that no count was read back, whereas 0 is a real count and prints
    // as such. Fewest 3 and most 7 read "3–7"; equal ends print one number.
    if (s.mostLivingPieces < 0)
        return "–";
    if (s.fewestLivingPieces == s.mostLivingPieces)
        return std::to_string(s.mostLivingPieces);
    return std::to_string(s.fewestLivingPieces) + "–" + std::to_string(s.mostLivingPieces);
}

// Whole milliseconds in the order measured: 412.6 and 398.2 read "413, 398". An empty vector
// leaves the table cell empty.
std::string listed(const std::vector<double>& values)
{
    std::string text;
    for (double value : values)
        text += (text.empty() ? "" : ", ") + fixed(value, 0);
    return text;
}

}  // namespace

// The stage clock's slot of the "fields" stage.
constexpr int kStabStage = 0;
// The stage numbers serve three lookups at once: the stage names, the mean stage times and the
// stage stored with each pass. They must change together with the order of those.
constexpr int kFieldsStage = 1;
constexpr int kDebrisStage = 7;

// Names of the passes seen in a stage across all results, in the order they first ran.
std::vector<std::string> passNamesOfStage(const BenchResults& results, int stage)
{
    // The result becomes the column list of writeStageByPass, so its rows share the same columns
    // even where a scenario did not run some of the passes.
    std::vector<std::string> names;
    for (const StageResult& s : results.stages)
        for (const PassMean& pass : s.passes)
            if (pass.stage == stage && std::find(names.begin(), names.end(), pass.name) == names.end())
                names.push_back(pass.name);
    return names;
}

// The stage is compared along with the name, so a pass name that occurs in two stages stays two
// separate passes. Null means this result did not run the pass, which the table shows as a dash.
const PassMean* passOf(const StageResult& stages, const std::string& name, int stage)
{
    for (const PassMean& pass : stages.passes)
        if (pass.name == name && pass.stage == stage)
            return &pass;
    return nullptr;
}

// Links a stage result to the frame timing of the same scenario and size, which is where the copy
// time for its ratios comes from. The caller has to handle null, since the two lists are filled
// independently of this lookup.
const FrameResult* frameOf(const BenchResults& results, const std::string& scenario, OutputSize size)
{
    for (const FrameResult& f : results.frames)
        if (f.scenario == scenario && f.size.width == size.width && f.size.height == size.height)
            return &f;
    return nullptr;
}

// One stage's time pass by pass, in the scenarios whose frames ran passes in that stage.
void writeStageByPass(std::ostream& md, const BenchResults& results, int stage, const std::string& intro)
{
    // The columns are gathered over all results first. When no result ran a pass in this stage the
    // whole section is left out, heading included.
    const std::vector<std::string> passes = passNamesOfStage(results, stage);
    if (passes.empty())
        return;
    const std::string stageName = kStageNames[stage];
    std::string heading = stageName;
    // Raises the first letter only, so "fields" becomes "Fields". The cast to unsigned char keeps
    // the argument in the range toupper is defined for.
    heading[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(heading[0])));
    md << "\n## " << heading << " stage by pass\n\n" << intro << "\n\n";
    md << "| scenario | output | " << stageName << " | × copy |";
    for (const std::string& name : passes)
        md << " " << name << " |";
    // The alignment row needs as many cells as the header, four fixed ones and one per pass, or
    // Markdown does not read the lines as a table.
    md << "\n|---|---|---:|---:|";
    for (size_t i = 0; i < passes.size(); ++i)
        md << "---:|";
    md << "\n";
    for (const StageResult& s : results.stages) {
        const bool ranPasses = std::any_of(s.passes.begin(), s.passes.end(),
                                           [&](const PassMean& pass) { return pass.stage == stage; });
        if (!ranPasses)
            continue;
        const FrameResult* frame = frameOf(results, s.scenario, s.size);
        // Without a matching frame result the copy time is 0, and the lambda below then prints
        // dashes instead of dividing by it. With a copy of 8 ms, a pass of 12 ms reads "12.0
        // (1.50)".
        const double copyMs = frame ? frame->copyFloorMs.median : 0.0;
        auto copies = [&](double ms) { return copyMs > 0 ? fixed(ms / copyMs, 2) : std::string("–"); };
        md << "| " << s.scenario << " | " << s.size.label() << " | " << fixed(s.meanStageMs[stage], 1) << " | "
           << copies(s.meanStageMs[stage]) << " |";
        for (const std::string& name : passes) {
            const PassMean* pass = passOf(s, name, stage);
            md << " " << (pass ? fixed(pass->meanMs, 1) + " (" + copies(pass->meanMs) + ")" : std::string("–")) << " |";
        }
        md << "\n";
    }
}

// Writes the sections in a fixed order into one stream. Those for single stages, debris cost,
// flips, allocation sites and problems appear only when they have data; the other tables keep
// their header even without rows. Header, alignment row and loop body of a table must agree on the
// columns, so adding one means changing all three.
std::string resultsMarkdown(const BenchResults& results)
{
    std::ostringstream md;
    const MachineDescription& m = results.machine;
    md << "# Benchmark results\n\n";
    md << "Measured " << m.date << (results.smoke ? " (smoke run: tiny sizes, not representative)" : "")
       << " with `bench/run.sh`. Machine: " << m.cpu << ", " << m.cores << " cores, " << m.memory << " RAM, "
       << m.kernel << "; GL: " << m.glRenderer << ", " << m.glVersion << "; " << m.compiler << ", "
       << m.buildType << " build. Load average (1 min) " << m.loadAtStart << " at the start, " << m.loadAtEnd
       << " at the end" << (m.cores > 0 ? " (" + std::to_string(m.cores) + " cores)" : "") << ".\n\n";
    md << "llvmpipe renders on the CPU, so absolute times are far above a GPU's; the ratios "
          "(against a copy pass and against the effect program alone, measured in the same run) "
          "are what carries over. Every time is wall time between two `glFinish` calls.\n\n";

    md << "## Time per frame\n\n";
    md << "Median over the timed frames of the shipped plugin, with the 10th–90th percentile "
          "range. *× copy*: the frame against one full-screen copy pass at the output size. "
          "*Main alone*: the effect's main program drawn once on its own with the same inputs "
          "and uniforms (at the size the main pass draws); *framework*: the share of the frame "
          "spent outside that draw.\n\n";
    md << "| scenario | output | frames | median ms | p10–p90 ms | copy ms | × copy | main alone ms | framework | "
          "allocations / frame |\n";
    md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const FrameResult& f : results.frames) {
        // A median frame of 60 ms against a copy of 5 ms prints 12.0 under × copy. The percentiles
        // belong to the frame times, not to that ratio.
        md << "| " << f.description << " | " << f.size.label() << " | " << f.frameMs.count << " | "
           << fixed(f.frameMs.median, 1) << " | " << fixed(f.frameMs.p10, 1) << "–" << fixed(f.frameMs.p90, 1)
           << " | " << fixed(f.copyFloorMs.median, 1) << " | " << fixed(ratio(f.frameMs.median, f.copyFloorMs.median), 1)
           << " | ";
        // This one flag decides two cells, main alone and framework. Both branches write exactly
        // two, so the later column stays in place.
        if (f.mainCaptured) {
            md << fixed(f.mainAloneMs.median, 1);
            // The main pass may draw at another size than the output; naming it keeps the time
            // from being read as one for the full output.
            if (f.mainSize.width != f.size.width || f.mainSize.height != f.size.height)
                md << " (at " << f.mainSize.label() << ")";
            if (f.inertiaFieldBound)
                md << " (reads the spread inertia field)";
            // A main draw of 45 ms in a frame of 60 ms gives 1 - 0.75, printed as "25 %". The two
            // medians come from separate timings, so the share goes negative when the lone draw is
            // the slower one.
            md << " | " << fixed(100.0 * (1.0 - ratio(f.mainAloneMs.median, f.frameMs.median)), 0) << " %";
        } else {
            md << "– | –";
        }
        // The cast keeps the fraction that integer division would drop: 36 allocations in 120
        // frames print 0.3. No timed frames give 0.0.
        md << " | " << fixed(f.frameMs.count > 0 ? static_cast<double>(f.allocations) / f.frameMs.count : 0.0, 1)
           << " |\n";
    }

    md << "\n## Stages\n\n";
    md << "The benchmark build of the plugin (`QelPapertwineBench`, stage clock on) waits for the GPU "
          "at every stage boundary, so each stage's time is its own work. Mean ms per frame and share "
          "of the bracketed frame; *setup* is the driver's work before the first stage, *other* the "
          "passless stages \"hist\", \"pre\" and \"state\". Bracketing serialises the frame, so its "
          "total is a little above the time per frame above. *Living pieces*: debris pieces alive after "
          "the debris step of those frames (fewest–most), read back by the benchmark build.\n\n";
    md << "| scenario | output | frame ms | setup | stab | fields | main | blit | debris | other | living pieces |\n";
    md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const StageResult& s : results.stages) {
        auto cell = [&](double ms) {
            // Shares refer to the mean frame of the same row: 15 ms of 60 ms reads "15.0 (25 %)".
            // Means of parts add up to the mean of the whole, which medians need not do.
            return fixed(ms, 1) + " (" + fixed(100.0 * ratio(ms, s.meanFrameMs), 0) + " %)";
        };
        // Slots 2, 3 and 4 are summed in the "other" cell and the remaining ones up to 7 have a
        // column each, so slots 0 to 7 are each counted once.
        md << "| " << s.scenario << " | " << s.size.label() << " | " << fixed(s.meanFrameMs, 1) << " | "
           << cell(s.meanSetupMs) << " | " << cell(s.meanStageMs[0]) << " | " << cell(s.meanStageMs[1]) << " | "
           << cell(s.meanStageMs[5]) << " | " << cell(s.meanStageMs[6]) << " | " << cell(s.meanStageMs[7]) << " | "
           << cell(s.meanStageMs[2] + s.meanStageMs[3] + s.meanStageMs[4]) << " | " << livingPiecesCell(s) << " |\n";
    }

    writeStageByPass(md, results, kStabStage,
                     "The same stage-clocked frames, with the GPU waited for after every pass as well: each pass's "
                     "mean ms per frame and, in brackets, how many full-screen copies of the output it costs. "
                     "The stab passes work at the input's size (brought down with the render scale).");
    writeStageByPass(md, results, kFieldsStage,
                     "The same for the fields stage, which works at 480 texels wide whatever the output size.");
    writeStageByPass(md, results, kDebrisStage,
                     "The same for the debris step, in the scenarios that draw it: the four simulation passes "
                     "(together), the atlas, the per-piece and binning passes, the effect image over the whole "
                     "output and the composite over the tiles that pieces reach.");

    if (!results.debrisCost.empty()) {
        md << "\n## Debris seen from the host\n\n";
        md << "Two instances on one surface, the same pictures: \"inertia\" and \"debris\" (the same "
              "settings with \"Debris\" 1 and \"Material\" \"Leaf Paper\"), each frame of one timed right "
              "after (or before, every other frame) the same frame of the other, so that both meet the same "
              "load. *Added*: median over the pairs of the debris frame minus the other; *main alone*: the "
              "debris instance's main draw on its own (the blit does not run at full render scale).\n\n";
        md << "| output | frames | without debris ms | with debris ms | added ms (p10–p90) | main alone ms | added ÷ main "
              "|\n";
        md << "|---|---:|---:|---:|---:|---:|---:|\n";
        // The added time has a summary of its own and need not equal the difference of the two
        // medians beside it. For the pairs 10/12, 20/21 and 30/40 ms the medians differ by 1, but
        // the median of the differences is 2.
        for (const DebrisCostResult& c : results.debrisCost)
            md << "| " << c.size.label() << " | " << c.addedMs.count << " | " << fixed(c.withoutMs.median, 1) << " | "
               << fixed(c.withMs.median, 1) << " | " << fixed(c.addedMs.median, 1) << " (" << fixed(c.addedMs.p10, 1)
               << "–" << fixed(c.addedMs.p90, 1) << ") | " << fixed(c.mainAloneMs.median, 1) << " | "
               << fixed(ratio(c.addedMs.median, c.mainAloneMs.median), 2) << " |\n";
    }

    md << "\n## GL memory per instance\n\n";
    md << "Textures and renderbuffers the plugin holds after a few frames, from the level sizes and "
          "internal formats GL reports for every live name (the host's own input and output excluded). "
          "*Unshared* is N times one instance: what N instances would hold without the shared target "
          "pool; programs likewise without the shared program cache.\n\n";
    md << "| scenario | output | instances | images | MiB | MiB per instance | unshared MiB | saved MiB | programs "
          "(unshared) | all released |\n";
    md << "|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const MemoryResult& r : results.memory) {
        const MemoryResult* one = memoryOf(results, r.scenario, 1);
        const uint64_t bytes = imageBytes(r.snapshot);
        // With 30 MiB for one instance and 90 MiB for four, this is 120 MiB, the saving 30 MiB and
        // the amount per instance 22.5 MiB. When the scenario has no result for a single instance,
        // the unshared and saved columns show 0.
        const uint64_t unshared = one ? imageBytes(one->snapshot) * static_cast<uint64_t>(r.instances) : 0;
        // The byte counts are unsigned, so the saving is tested before the subtraction; a set
        // larger than the unshared sum would otherwise wrap to a huge number. The division needs
        // an instance count of at least 1, which measureMemory's 1, 2 and 4 meet.
        md << "| " << r.scenario << " | " << r.size.label() << " | " << r.instances << " | " << r.snapshot.images.size()
           << " | " << mebibytes(bytes) << " | " << mebibytes(bytes / static_cast<uint64_t>(r.instances)) << " | "
           << mebibytes(unshared) << " | " << mebibytes(unshared > bytes ? unshared - bytes : 0) << " | "
           << r.snapshot.programs << " (" << (one ? one->snapshot.programs * r.instances : 0) << ") | "
           << (r.releasedEverything ? "yes" : "**no**") << " |\n";
    }
    md << "\nOne instance holds:\n\n";
    // Only results for a single instance are broken down, since larger counts mix in the effect of
    // sharing.
    for (const MemoryResult& r : results.memory)
        if (r.instances == 1)
            md << "- " << r.scenario << ": " << imageBreakdown(r.snapshot) << "\n";

    const InitResult& init = results.init;
    md << "\n## InitGL\n\n";
    md << "Instantiate call (GL initialisation: the main program and the pass programs are compiled "
          "and linked) of a first and a second instance of \"" << init.scenario << "\" at "
       << init.size.label() << " on one context, each repetition on a fresh context; then each "
          "instance's first frame (lazily built programs and targets) against a steady frame. "
          "Mesa's shader disk cache is off, so every compile is a real one.\n\n";
    md << "| | median ms | each repetition ms |\n|---|---:|---|\n";
    // measureInit adds to its five vectors in the same branch, so the same position in each of
    // these rows belongs to the same repetition.
    md << "| InitGL, first instance on the context | " << fixed(median(init.firstInstantiateMs), 0) << " | "
       << listed(init.firstInstantiateMs) << " |\n";
    md << "| InitGL, second instance (programs from the cache) | " << fixed(median(init.secondInstantiateMs), 0)
       << " | " << listed(init.secondInstantiateMs) << " |\n";
    md << "| first frame, first instance | " << fixed(median(init.firstFrameMs), 0) << " | "
       << listed(init.firstFrameMs) << " |\n";
    md << "| first frame, second instance | " << fixed(median(init.secondFrameMs), 0) << " | "
       << listed(init.secondFrameMs) << " |\n";
    md << "| a steady frame (third of the first instance) | " << fixed(median(init.steadyFrameMs), 0) << " | "
       << listed(init.steadyFrameMs) << " |\n";

    if (!results.flips.empty()) {
        md << "\n## A switch flipped live\n\n";
        md << "One instance of each scenario below: steady frames, then the switch is set and the frame of the "
              "flip and the next ones are timed, then steady frames again, then the switch is set back. *Worst "
              "÷ steady*: the slowest frame after the flip against the slower of the two steady medians (the "
              "target is at most 2). With the variants the flip compiles the main program for the new "
              "switches; with the general program only, nothing is compiled.\n\n";
        md << "| scenario | output | main program | flip | steady before ms | frames after the flip ms | steady "
              "after ms | worst ÷ steady | frames after flipping back ms |\n";
        md << "|---|---|---|---|---:|---|---:|---:|---|\n";
        for (const FlipResult& f : results.flips) {
            // Starting from 0 makes a flip without timed frames print a ratio of 0.00.
            double worst = 0;
            for (double ms : f.flipFramesMs)
                worst = std::max(worst, ms);
            // The switch may itself make frames slower for good, and the slower median keeps that
            // from counting as a hitch. With 50 ms before, 80 ms after and a worst frame of 120 ms
            // the ratio is 1.50, not 2.40.
            const double steady = std::max(f.steadyBeforeMs.median, f.steadyAfterMs.median);
            md << "| " << f.scenario << " | " << f.size.label() << " | "
               << (f.generalOnly ? "general only" : "variants") << " | " << f.flip << " | "
               << fixed(f.steadyBeforeMs.median, 1) << " | " << listed(f.flipFramesMs) << " | "
               << fixed(f.steadyAfterMs.median, 1) << " | " << fixed(ratio(worst, steady), 2) << " | "
               << listed(f.backFramesMs) << " |\n";
        }
    }

    md << "\n## Heap allocations in steady state\n\n";
    uint64_t allocations = 0, frames = 0;
    double seconds = 0;
    for (const FrameResult& f : results.frames) {
        allocations += f.allocations;
        frames += static_cast<uint64_t>(f.frameMs.count);
        // An estimate, frame count times median, not a sum of the samples: 200 frames at 50 ms
        // count as 10 s. That is why the text says "about".
        seconds += f.frameMs.count * f.frameMs.median / 1000.0;
    }
    // A low count means something only if the plugin's allocations are known to reach the counter,
    // so the last sentence either confirms that or declares the figure void.
    md << "operator new calls on the host's thread during the timed frames (host calls 38, 20 and 17): "
       << allocations << " in " << frames << " frames (about " << fixed(seconds, 0)
       << " s of frames)."
       << (results.pluginAllocationsCounted ? " The plugin's own allocations reach the counter (checked in this run)."
                                            : " **The plugin's allocations did not reach the counter: the count is void.**")
       << "\n";
    if (!results.allocationSites.empty()) {
        md << "\nWhere they come from (call stacks, innermost first):\n\n";
        for (const AllocationSite& site : results.allocationSites) {
            md << "- " << site.hits << " allocations, " << site.bytes << " bytes:\n";
            // Prints at most six entries of a stack to keep the list readable; the JSON gets the
            // whole stack.
            for (size_t i = 0; i < site.frames.size() && i < 6; ++i)
                md << "  - `" << site.frames[i] << "`\n";
        }
    }
    // The measurements report their failures as text in this list, so a gap or an odd figure in
    // the tables above may have its explanation here.
    if (!results.problems.empty()) {
        md << "\n## Problems\n\n";
        for (const std::string& problem : results.problems)
            md << "- " << problem << "\n";
    }
    return md.str();
}

namespace {

// Milliseconds and ratios to four decimals: more digits are noise on this kind of machine.
double rounded(double value) { return std::round(value * 1e4) / 1e4; }

Json summaryJson(const SampleSummary& s)
{
    // The library turns a braced list of pairs that start with a string into an object. The sample
    // count stays an exact integer, while the other values are rounded, so 12.345678 is stored as
    // 12.3457.
    return {{"count", s.count}, {"median", rounded(s.median)}, {"p10", rounded(s.p10)}, {"p90", rounded(s.p90)},
            {"min", rounded(s.min)}, {"max", rounded(s.max)}, {"mad", rounded(s.mad)}};
}

Json sizeJson(OutputSize size) { return {{"width", size.width}, {"height", size.height}}; }

Json arrayJson(const std::vector<double>& values)
{
    // Starts as an explicit array: a default Json is null, and an empty list would then be written
    // as null instead of [].
    Json array = Json::array();
    for (double value : values)
        array.push_back(rounded(value));
    return array;
}

// The ratio and the share follow the same formulas as the Markdown table, but the share is a
// fraction, 0.25 for 25 %. Without a captured main draw it is 0, so a reader must check
// main_alone_captured before trusting that value.
Json frameJson(const FrameResult& f)
{
    return {{"scenario", f.scenario},
            {"size", sizeJson(f.size)},
            {"frame_ms", summaryJson(f.frameMs)},
            {"copy_floor_ms", summaryJson(f.copyFloorMs)},
            {"times_copy_floor", rounded(ratio(f.frameMs.median, f.copyFloorMs.median))},
            {"main_alone_captured", f.mainCaptured},
            {"main_alone_size", sizeJson(f.mainSize)},
            {"inertia_field_bound", f.inertiaFieldBound},
            {"main_alone_ms", summaryJson(f.mainAloneMs)},
            {"framework_share", rounded(f.mainCaptured ? 1.0 - ratio(f.mainAloneMs.median, f.frameMs.median) : 0.0)},
            {"failed_frames", f.failedFrames},
            {"allocations", f.allocations},
            {"allocated_bytes", f.allocatedBytes},
            {"most_allocations_in_one_frame", f.mostAllocationsInOneFrame}};
}

Json stageJson(const StageResult& s)
{
    Json stages = Json::object();
    // Each slot gets its own key, including those the Markdown table adds up as "other". The names
    // have to differ, or a later slot would overwrite an earlier one.
    for (int stage = 0; stage < kStageSlots; ++stage)
        stages[kStageNames[stage]] = rounded(s.meanStageMs[stage]);
    Json passes = Json::array();
    // The stage number is written as its name, so it must be a valid index into the name table.
    for (const PassMean& pass : s.passes)
        passes.push_back({{"name", pass.name}, {"stage", kStageNames[pass.stage]}, {"mean_ms", rounded(pass.meanMs)},
                          {"frames", pass.frames}});
    Json result = {{"scenario", s.scenario},
                   {"size", sizeJson(s.size)},
                   {"frames", s.frames},
                   {"incomplete_frames", s.incompleteFrames},
                   {"frame_ms", summaryJson(s.frameMs)},
                   {"mean_frame_ms", rounded(s.meanFrameMs)},
                   {"mean_setup_ms", rounded(s.meanSetupMs)},
                   {"mean_stage_ms", stages},
                   {"passes", passes}};
    // The key is left out when no count was read back, so a reader can tell that from a count of
    // zero.
    if (s.mostLivingPieces >= 0)
        result["living_pieces"] = {{"fewest", s.fewestLivingPieces}, {"most", s.mostLivingPieces}};
    return result;
}

Json memoryJson(const MemoryResult& r)
{
    // Lists the images one by one with their levels and bytes, where the Markdown report only
    // groups and counts them.
    Json images = Json::array();
    for (const GLImageAllocation& image : r.snapshot.images)
        images.push_back({{"kind", image.renderbuffer ? "renderbuffer" : "texture"},
                          {"width", image.width},
                          {"height", image.height},
                          {"depth", image.depth},
                          {"format", formatName(image.internalFormat)},
                          {"levels", image.levels},
                          {"bytes", image.bytes}});
    return {{"scenario", r.scenario},
            {"size", sizeJson(r.size)},
            {"instances", r.instances},
            {"texture_bytes", r.snapshot.textureBytes},
            {"renderbuffer_bytes", r.snapshot.renderbufferBytes},
            {"programs", r.snapshot.programs},
            {"released_everything", r.releasedEverything},
            {"images", images}};
}

}  // namespace

std::string resultsJson(const BenchResults& results)
{
    const MachineDescription& m = results.machine;
    Json root;
    root["smoke"] = results.smoke;
    root["machine"] = {{"date", m.date},
                       {"cpu", m.cpu},
                       {"cores", m.cores},
                       {"memory", m.memory},
                       {"kernel", m.kernel},
                       {"gl_renderer", m.glRenderer},
                       {"gl_version", m.glVersion},
                       {"compiler", m.compiler},
                       {"build_type", m.buildType},
                       {"load_average_start", m.loadAtStart},
                       {"load_average_end", m.loadAtEnd}};
    // Each list is set to an empty array before its loop, so the key exists and reads [] even when
    // the measurement gave no results.
    root["frames"] = Json::array();
    for (const FrameResult& f : results.frames)
        root["frames"].push_back(frameJson(f));
    root["stages"] = Json::array();
    for (const StageResult& s : results.stages)
        root["stages"].push_back(stageJson(s));
    root["memory"] = Json::array();
    for (const MemoryResult& r : results.memory)
        root["memory"].push_back(memoryJson(r));
    const InitResult& init = results.init;
    root["init"] = {{"scenario", init.scenario},
                    {"size", sizeJson(init.size)},
                    {"first_instantiate_ms", arrayJson(init.firstInstantiateMs)},
                    {"second_instantiate_ms", arrayJson(init.secondInstantiateMs)},
                    {"first_frame_ms", arrayJson(init.firstFrameMs)},
                    {"second_frame_ms", arrayJson(init.secondFrameMs)},
                    {"steady_frame_ms", arrayJson(init.steadyFrameMs)}};
    root["debris_cost"] = Json::array();
    for (const DebrisCostResult& c : results.debrisCost)
        root["debris_cost"].push_back({{"without", c.without},
                                       {"with", c.with},
                                       {"size", sizeJson(c.size)},
                                       {"without_ms", summaryJson(c.withoutMs)},
                                       {"with_ms", summaryJson(c.withMs)},
                                       {"added_ms", summaryJson(c.addedMs)},
                                       {"main_alone_captured", c.mainCaptured},
                                       {"main_alone_ms", summaryJson(c.mainAloneMs)},
                                       {"failed_frames", c.failedFrames}});
    root["flips"] = Json::array();
    // The frames after each flip are kept singly because their order shows how long the hitch
    // lasts; the steady stretches are stored as summaries.
    for (const FlipResult& f : results.flips)
        root["flips"].push_back({{"scenario", f.scenario},
                                 {"flip", f.flip},
                                 {"size", sizeJson(f.size)},
                                 {"general_only", f.generalOnly},
                                 {"steady_before_ms", summaryJson(f.steadyBeforeMs)},
                                 {"flip_frames_ms", arrayJson(f.flipFramesMs)},
                                 {"steady_after_ms", summaryJson(f.steadyAfterMs)},
                                 {"back_frames_ms", arrayJson(f.backFramesMs)},
                                 {"failed_frames", f.failedFrames}});
    root["allocation_sites"] = Json::array();
    for (const AllocationSite& site : results.allocationSites)
        root["allocation_sites"].push_back({{"hits", site.hits}, {"bytes", site.bytes}, {"frames", site.frames}});
    // A vector of strings converts to a JSON array by itself, and an empty one to [].
    root["problems"] = results.problems;
    // Indents by two spaces. With its default settings dump throws on text that is not valid
    // UTF-8, so the strings in the results, such as problem texts and driver names, have to be
    // UTF-8.
    return root.dump(2) + "\n";
}

}  // namespace qpbench
