/*
 * Fills the identity records once, at construction, and publishes the object through a file-local
 * pointer that Registered reads. The extended record points into the object's own strings, so the
 * object must stay in place for as long as a host may read it.
 */
#include "host/ffgl/CFFGLPluginInfo.h"

namespace {

// The pointer starts as a constant null, so it is ready whichever static object is constructed
// first.
const CFFGLPluginInfo*& registeredInfo()
{
    static const CFFGLPluginInfo* info = nullptr;
    return info;
}

// Byte by byte, at most `capacity` bytes, stopping after a zero byte; the rest stays zero.
void copyFixed(char* target, size_t capacity, const char* source)
{
    // A text that fills the capacity gets no terminator: "QP11" takes all four id bytes, while the
    // 14 characters of "Qel Papertwine" leave room in 16. A null source copies nothing.
    for (size_t i = 0; i < capacity && source; ++i) {
        target[i] = source[i];
        if (source[i] == '\0')
            break;
    }
}

}  // namespace

CFFGLPluginInfo::CFFGLPluginInfo(FFInstanceFactory factory, const char* uniqueId, const char* name,
                                 uint32_t apiMajor, uint32_t apiMinor, uint32_t pluginMajor,
                                 uint32_t pluginMinor, uint32_t pluginType, const char* description,
                                 const char* about, const char* shortName)
    : description_(description ? description : ""), about_(about ? about : ""),
      shortName_(shortName ? shortName : ""), factory_(factory)
{
    info_.APIMajorVersion = apiMajor;
    info_.APIMinorVersion = apiMinor;
    copyFixed(info_.PluginUniqueID, sizeof(info_.PluginUniqueID), uniqueId);
    copyFixed(info_.PluginName, sizeof(info_.PluginName), name);
    info_.PluginType = pluginType;

    extended_.PluginMajorVersion = pluginMajor;
    extended_.PluginMinorVersion = pluginMinor;
    extended_.Description = description_.c_str();
    extended_.About = about_.c_str();
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;

    registeredInfo() = this;
}

const CFFGLPluginInfo* CFFGLPluginInfo::Registered() { return registeredInfo(); }
