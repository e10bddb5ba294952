// Prints what a host sees of a plugin binary: its identity, capabilities and parameter table,
// read through plugMain exactly as a host reads them at load time.
//
//   qp-plugin-info <plugin.so|plugin.dll>
#include "tools/hostlib/HeadlessGL.h"
#include "tools/hostlib/PluginBinary.h"
#include "tools/hostlib/PluginInstance.h"

#include <cstdio>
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

std::string describeValues(const hostlib::ParamInfo& p)
{
    char text[128];
    if (p.type == hostlib::param_type::kOption) {
        std::string labels;
        for (size_t i = 0; i < p.elementNames.size(); ++i)
            labels += (i ? ", \"" : "\"") + p.elementNames[i] + "\"";
        const size_t index = static_cast<size_t>(p.defaultValue);
        std::snprintf(text, sizeof text, "default \"%s\"; ",
                      index < p.elementNames.size() ? p.elementNames[index].c_str() : "?");
        return text + labels;
    }
    std::snprintf(text, sizeof text, "%g .. %g, default %g", static_cast<double>(p.minimum),
                  static_cast<double>(p.maximum), static_cast<double>(p.defaultValue));
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <plugin binary>\n", argv[0]);
        return 2;
    }
    std::string error;
    auto plugin = hostlib::PluginBinary::load(argv[1], &error);
    if (!plugin || !plugin->initialise(&error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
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
    std::unique_ptr<hostlib::PluginInstance> instance;
    if (context && context->makeCurrent() && hostlib::loadGLFunctions(&error))
        instance = hostlib::PluginInstance::create(*plugin, 640, 360, &error);
    if (!instance)
        std::printf("  (no instance: %s; display names not shown)\n", error.c_str());

    const auto params = plugin->parameters(instance ? instance->id() : nullptr);
    std::printf("  %zu parameters:\n", params.size());
    for (const auto& p : params)
        std::printf("  %3u  %-14s %-14s %-6s %s\n", p.index, p.name.c_str(),
                    instance ? p.displayName.c_str() : "", typeName(p.type), describeValues(p).c_str());
    if (instance)
        instance->deinstantiate();
    plugin->deinitialise();
    return 0;
}
