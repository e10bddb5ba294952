// Prints what a host sees of a plugin binary: its identity, capabilities and parameter table,
// read through plugMain exactly as a host reads them at load time.
//
//   qp-plugin-info <plugin.so|plugin.dll>
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/PluginBinary.h"
#include "tools/hostlib/PluginInstance.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace {

const char* typeName(uint32_t type)
{
    switch (type) {
    case hostlib::param_type::kStandard: return "range";
    case hostlib::param_type::kOption: return "option";
    default: return "other";
    }
}

// For an option with the elements A and B and default 1 this gives: default "B"; "A", "B". Other
// types give their range and default, such as: 0 .. 1, default 0.5.
std::string describeValues(const hostlib::ParamInfo& p)
{
    char text[128];
    if (p.type == hostlib::param_type::kOption) {
        std::string labels;
        for (size_t i = 0; i < p.elementNames.size(); ++i)
            labels += (i ? ", \"" : "\"") + p.elementNames[i] + "\"";
        // An option's default is used as a position in its element list; one past the end prints
        // as a question mark.
        const size_t index = static_cast<size_t>(p.defaultValue);
        std::snprintf(text, sizeof text, "default \"%s\"; ",
                      index < p.elementNames.size() ? p.elementNames[index].c_str() : "?");
        // The labels are joined outside the fixed buffer, so a long list is not cut off; only the
        // default's part is limited to 127 characters.
        return text + labels;
    }
    std::snprintf(text, sizeof text, "%g .. %g, default %g", static_cast<double>(p.minimum),
                  static_cast<double>(p.maximum), static_cast<double>(p.defaultValue));
    return text;
}

// The plugin's path; nothing after --help (exit 0) or a malformed command line (exit 2).
std::optional<std::string> parseCommandLine(int argc, char** argv, int* exitStatus)
{
    CLI::App app{"Prints what a host sees of a plugin binary: identity, capabilities and parameters,\n"
                 "read through plugMain as a host reads them at load time."};
    std::string pluginPath;
    // CLI11 keeps a reference to the string and fills it during parsing, so it has to outlive the
    // parse call.
    app.add_option("plugin", pluginPath, "the plugin binary (.so, .dll, or a macOS .bundle, run by the Mach-O loader on Linux x86_64)")->required();
    // CallForHelp derives from ParseError, so its handler has to come first, or asking for help
    // would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        *exitStatus = app.exit(help);
        return std::nullopt;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "%s\nusage: %s <plugin binary>\n", error.what(), argv[0]);
        *exitStatus = 2;
        return std::nullopt;
    }
    // The loader looks a name without a folder up on the library path; a file of that name here is meant.
    std::error_code failure;
    // The overload taking an error code reports a failed lookup as false instead of throwing. With
    // such a file present, glow.so becomes ./glow.so; otherwise the bare name goes to the loader
    // unchanged.
    if (pluginPath.find_first_of("/\\") == std::string::npos && std::filesystem::is_regular_file(pluginPath, failure))
        pluginPath = "./" + pluginPath;
    return pluginPath;
}

}  // namespace

int main(int argc, char** argv)
{
    int exitStatus = 0;
    const std::optional<std::string> pluginPath = parseCommandLine(argc, argv, &exitStatus);
    if (!pluginPath)
        return exitStatus;
    std::string error;
    auto plugin = hostlib::PluginBinary::load(*pluginPath, &error);
    // A null plugin skips initialisation, and either failure ends the run with status 1, apart
    // from the 2 of a malformed command line.
    if (!plugin || !plugin->initialise(&error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", pluginPath->c_str(), error.c_str());
        return 1;
    }
    // Everything up to the capabilities is read without an instance, so it is printed even where
    // no GL context can be made.
    const hostlib::PluginInfo info = plugin->info();
    const hostlib::ExtendedInfo extended = plugin->extendedInfo();
    std::printf("%s\n", plugin->path().c_str());
    std::printf("  name \"%s\", id \"%s\", FFGL %u.%u, type %s, version %u.%u, short name \"%s\"\n",
                info.name.c_str(), info.uniqueId.c_str(), info.apiMajor, info.apiMinor,
                info.type == hostlib::plugin_type::kEffect ? "effect" : "other", extended.major, extended.minor,
                plugin->shortName().c_str());
    std::printf("  capabilities: set time %u, inputs %u..%u, top-left textures %u\n",
                plugin->capability(hostlib::capability::kSetTime),
                plugin->capability(hostlib::capability::kMinimumInputFrames),
                plugin->capability(hostlib::capability::kMaximumInputFrames),
                plugin->capability(hostlib::capability::kTopLeftTextureOrientation));

    // Display names come from an instance, which needs a GL context as in a host.
    std::unique_ptr<hostlib::HeadlessGLContext> context = hostlib::HeadlessGLContext::create(&error);
    // Declared after the context so that it is destroyed before it.
    std::unique_ptr<hostlib::PluginInstance> instance;
    // Each step relies on the one before: GL functions are loaded with the context current, and
    // the instance is created only once they are there. The first failure leaves the instance
    // null.
    if (context && context->makeCurrent() && hostlib::loadGLFunctions(&error))
        instance = hostlib::PluginInstance::create(*plugin, 640, 360, &error);
    // Not fatal: the table still follows with its display name column blank, and the exit status
    // stays 0.
    if (!instance)
        std::printf("  (no instance: %s; display names not shown)\n", error.c_str());

    const auto params = plugin->parameters(instance ? instance->id() : nullptr);
    std::printf("  %zu parameters:\n", params.size());
    for (const auto& p : params)
        std::printf("  %3u  %-14s %-14s %-6s %s\n", p.index, p.name.c_str(),
                    instance ? p.displayName.c_str() : "", typeName(p.type), describeValues(p).c_str());
    // The instance is shut down before the plugin it came from, while the GL context still exists.
    if (instance)
        instance->deinstantiate();
    plugin->deinitialise();
    return 0;
}
