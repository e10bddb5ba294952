// The plugin's identity as the host's get-info calls report it, plus the instance factory.
// Exactly one object of this type exists per binary; it registers itself when the library's
// static objects are initialised, before the host's first call.
#pragma once

#include "host/ffgl/CFFGLPlugin.h"
#include "host/ffgl/FFGLTypes.h"

#include <string>

using FFInstanceFactory = FFResult (*)(CFFGLPlugin** instance);

class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FFInstanceFactory factory, const char* uniqueId, const char* name, uint32_t apiMajor,
                    uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t pluginType,
                    const char* description, const char* about, const char* shortName);

    const PluginInfoStruct* GetPluginInfo() const { return &info_; }
    const PluginExtendedInfoStruct* GetPluginExtendedInfo() const { return &extended_; }
    const char* GetShortName() const { return shortName_.c_str(); }
    FFInstanceFactory GetFactory() const { return factory_; }

    // The registered record, or nullptr when the binary defines none.
    static const CFFGLPluginInfo* Registered();

private:
    PluginInfoStruct info_{};
    PluginExtendedInfoStruct extended_{};
    std::string description_, about_, shortName_;
    FFInstanceFactory factory_;
};
