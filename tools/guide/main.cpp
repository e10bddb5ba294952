// qp-guide: writes the parameter guide (docs/parameters.md and a strip of renders per
// parameter) from what the plugin reports of its parameters and from parameters.json, rendering
// every strip through qp-render, the way a host would draw the effect. See tools/parameter-guide.sh.
#include "GuidePage.h"
#include "GuideContent.h"
#include "Thumbnails.h"

#include "Interrupt.h"
#include "Subprocess.h"
#include "hostlib/GLStateCheck.h"
#include "hostlib/HeadlessGL.h"
#include "hostlib/PluginBinary.h"
#include "hostlib/PluginInstance.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using namespace qpguide;

// Large enough to see what a value does; two to a row keeps a strip within a page's width
// (2 x 320 + 3 x 6 = 658 pixels), so that the page shows every picture at its own size.
constexpr int kThumbnailWidth = 320;
constexpr int kStripColumns = 2;
constexpr int kStripGap = 6;
constexpr int kJpegQuality = 72;
const uint8_t kBackdrop[3] = {40, 40, 44};  // transparent parts of a render
const uint8_t kStripBackground[3] = {255, 255, 255};

// The command line as CLI11 fills it in. Three defaults are macros set by the build; footage and
// out have none because main makes them required.
struct Options {
    std::string plugin = QP_GUIDE_DEFAULT_PLUGIN;
    std::string render = QP_GUIDE_DEFAULT_RENDER;
    std::string content = QP_GUIDE_DEFAULT_CONTENT;
    std::string footage;
    std::string out;
};

// Gives no reason for a failure: a file that cannot be opened leaves the stream failed, and main
// then prints its own "cannot read" because the error text is still empty.
bool readFile(const fs::path& path, std::string* text)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    *text = content.str();
    return static_cast<bool>(file);
}

// The parameter table as a host reads it, display names included (those need an instance).
bool readParameters(const std::string& pluginPath, std::vector<hostlib::ParamInfo>* params, std::string* error)
{
    auto plugin = hostlib::PluginBinary::load(pluginPath, error);
    if (!plugin || !plugin->initialise(error))
        return false;
    // A context has to be current and the GL functions loaded before the default state is set and
    // the instance is created.
    auto context = hostlib::HeadlessGLContext::create(error);
    if (!context || !context->makeCurrent() || !hostlib::loadGLFunctions(error))
        return false;
    hostlib::setHostDefaultState();
    // The size matters little, since this instance only serves to read the parameter table and
    // nothing is drawn with it.
    auto instance = hostlib::PluginInstance::create(*plugin, 64, 36, error);
    if (!instance)
        return false;
    *params = plugin->parameters(instance->id());
    // Taken down while the context is still current, the instance before the plugin. The locals
    // are then destroyed in reverse order, so the plugin object goes last.
    instance->deinstantiate();
    plugin->deinitialise();
    return true;
}

// A folder beside the output that disappears unless it is kept: nothing half-written is left
// in the docs when a render fails or the run is interrupted.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& besides)
    {
        std::random_device random;
        path_ = besides / (".parameters.partial-" + std::to_string(random()));
        fs::create_directories(path_ / "images", failure_);
    }
    // Why the folder could not be made; empty when it was.
    std::string failure() const { return failure_ ? path_.string() + ": " + failure_.message() : std::string(); }
    ~WorkFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::error_code failure_;
};

// qp-render's status when a Ctrl-C (sent to the whole terminal's group) stopped it too.
constexpr int kExitInterrupted = 130;

// The docs folder, made when it is not there; a message when it cannot be one.
bool prepareOutFolder(const fs::path& out, std::string* error)
{
    std::error_code failure;
    if (fs::exists(out, failure) && !fs::is_directory(out, failure)) {
        *error = "--out " + out.string() + " is a file, not a folder; give the docs folder";
        return false;
    }
    if (!fs::create_directories(out, failure) && failure) {
        *error = "cannot make the folder " + out.string() + ": " + failure.message();
        return false;
    }
    return true;
}

// Renders one value through qp-render; the last frame as a file.
bool renderValue(const Options& options, const Scene& scene, const ParameterEntry& entry, const std::string& name,
                 const std::string& value, const fs::path& into, fs::path* lastFrame, std::string* error)
{
    std::vector<std::string> argv = {options.render, (fs::path(options.footage) / scene.input).string()};
    const bool sequence = scene.frames > 1;
    argv.push_back(sequence ? (into / "").string() : (into.string() + ".png"));
    argv.insert(argv.end(), {"--size", scene.size, "--frames", std::to_string(scene.frames)});
    if (scene.start > 0)
        argv.insert(argv.end(), {"--start", std::to_string(scene.start)});
    if (!scene.key.empty())
        argv.insert(argv.end(), {"--key", scene.key});
    argv.insert(argv.end(), {"--plugin", options.plugin});
    for (const auto& settings : {scene.settings, entry.settings})
        for (const auto& [setting, setTo] : settings)
            argv.insert(argv.end(), {"--set", setting + "=" + setTo});
    argv.insert(argv.end(), {"--set", name + "=" + value});

    auto child = qprender::Subprocess::start(argv, qprender::Subprocess::Stream::Closed,
                                             qprender::Subprocess::Stream::Closed, error);
    if (!child)
        return false;
    if (const int status = child->wait(); status != 0) {
        *error = status == kExitInterrupted || qprender::interruptRequested()
            ? "interrupted"
            : "qp-render failed (exit " + std::to_string(status) + ") for " + name + "=" + value;
        return false;
    }
    if (!sequence) {
        *lastFrame = into.string() + ".png";
        return true;
    }
    std::vector<fs::path> frames;
    for (const auto& file : fs::directory_iterator(into))
        if (file.path().extension() == ".png")
            frames.push_back(file.path());
    if (frames.empty()) {
        *error = "qp-render wrote no frame for " + name + "=" + value;
        return false;
    }
    *lastFrame = *std::max_element(frames.begin(), frames.end());
    return true;
}

// Renders the values of one parameter in turn and writes them as one image into the work folder.
// The two at() lookups rely on checks made earlier: checkAgainstPlugin for the parameter and
// parseGuideContent for its scene.
bool makeStrip(const Options& options, const GuideContent& guide, const std::string& name, const fs::path& work,
               std::string* error)
{
    const ParameterEntry& entry = guide.parameters.at(name);
    const Scene& scene = guide.scenes.at(entry.scene);
    std::vector<RgbImage> thumbnails;
    for (size_t i = 0; i < entry.values.size(); ++i) {
        // Asked before each render. Returning false, instead of exiting, lets main unwind so that
        // WorkFolder removes its folder.
        if (qprender::interruptRequested()) {
            *error = "interrupted";
            return false;
        }
        std::fprintf(stderr, "qp-guide: %s = %s\n", name.c_str(), entry.values[i].c_str());
        fs::path lastFrame;
        RgbImage frame;
        if (!renderValue(options, scene, entry, name, entry.values[i], work / (name + "-" + std::to_string(i)),
                         &lastFrame, error) ||
            !loadOverBackdrop(lastFrame.string(), kBackdrop, &frame, error))
            return false;
        // Keeps the aspect ratio: 1920 x 1080 gives 320 * 1080 / 1920 = 180. The inner max avoids
        // a division by zero, and the outer one keeps at least one row for a very wide frame.
        const int height = std::max(1, kThumbnailWidth * frame.height / std::max(1, frame.width));
        thumbnails.push_back(shrink(frame, kThumbnailWidth, height));
    }
    if (!writeJpeg((work / "images" / (name + ".jpg")).string(),
            strip(thumbnails, kStripGap, kStripBackground, kStripColumns), kJpegQuality)) {
        *error = "cannot write the strip of " + name;
        return false;
    }
    return true;
}

// Puts the finished page and images in place of the old ones: each a rename.
bool publish(const fs::path& work, const fs::path& out, std::string* error)
{
    // One error code runs through all the steps, and the later renames are skipped once it is set.
    std::error_code failure;
    const fs::path images = out / "images" / "parameters";
    const fs::path old = work / "old-images";
    fs::create_directories(out / "images", failure);
    // The old images have to move away first, because a folder cannot be renamed onto one that
    // still has files in it. They go into the work folder and are deleted with it.
    if (fs::exists(images))
        fs::rename(images, old, failure);
    if (!failure)
        fs::rename(work / "images", images, failure);
    // The page comes after its images, and renaming a file replaces the old page directly.
    if (!failure)
        fs::rename(work / "parameters.md", out / "parameters.md", failure);
    if (failure) {
        *error = "cannot put the guide in place in " + out.string() + ": " + failure.message();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Writes the parameter guide: parameters.md and a strip of renders per parameter."};
    app.add_option("--footage", options.footage, "folder with the guide's footage")->required()->check(CLI::ExistingDirectory);
    app.add_option("--out", options.out, "the docs folder (parameters.md, images/parameters/)")->required();
    app.add_option("--plugin", options.plugin, "the plugin binary")->capture_default_str();
    app.add_option("--render", options.render, "qp-render")->capture_default_str();
    app.add_option("--content", options.content, "what the guide says and shows")->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    qprender::installInterruptHandlers();

    std::string text, error;
    // Before the plugin is loaded: an --out that cannot be the docs folder is said at once.
    if (!prepareOutFolder(options.out, &error)) {
        std::fprintf(stderr, "qp-guide: %s\n", error.c_str());
        return 1;
    }
    GuideContent guide;
    if (!readFile(options.content, &text) || !parseGuideContent(text, &guide, &error)) {
        std::fprintf(stderr, "qp-guide: %s: %s\n", options.content.c_str(), error.empty() ? "cannot read" : error.c_str());
        return 1;
    }
    std::vector<hostlib::ParamInfo> params;
    if (!readParameters(options.plugin, &params, &error)) {
        std::fprintf(stderr, "qp-guide: cannot read the parameters of %s: %s\n", options.plugin.c_str(), error.c_str());
        return 1;
    }
    const std::vector<std::string> problems = checkAgainstPlugin(guide, params);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "qp-guide: %s\n", problem.c_str());
    if (!problems.empty())
        return 1;
    for (const auto& [name, scene] : guide.scenes)
        if (!fs::exists(fs::path(options.footage) / scene.input)) {
            std::fprintf(stderr, "qp-guide: scene \"%s\": no %s in %s\n", name.c_str(), scene.input.c_str(),
                         options.footage.c_str());
            return 1;
        }

    const fs::path out = options.out;
    WorkFolder work(out);
    if (!work.failure().empty()) {
        std::fprintf(stderr, "qp-guide: cannot make a work folder: %s\n", work.failure().c_str());
        return 1;
    }
    for (const hostlib::ParamInfo& p : params)
        if (!makeStrip(options, guide, p.name, work.path(), &error)) {
            const bool interrupted = qprender::interruptRequested() || error == "interrupted";
            std::fprintf(stderr, "qp-guide: %s\n", interrupted ? "interrupted; nothing was written" : error.c_str());
            return interrupted ? kExitInterrupted : 1;
        }
    if (qprender::interruptRequested()) {
        std::fprintf(stderr, "qp-guide: interrupted; nothing was written\n");
        return kExitInterrupted;
    }
    std::ofstream page(work.path() / "parameters.md", std::ios::binary);
    page << guideMarkdown(guide, params, "images/parameters");
    page.close();
    if (!page || !publish(work.path(), out, &error)) {
        std::fprintf(stderr, "qp-guide: %s\n", error.empty() ? "cannot write parameters.md" : error.c_str());
        return 1;
    }
    std::fprintf(stderr, "qp-guide: wrote %s and %zu strips\n", (out / "parameters.md").string().c_str(), params.size());
    return 0;
}
