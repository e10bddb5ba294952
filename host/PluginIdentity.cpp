// Who the plugin is to the host, and how one effect slot is created.
#include "effects/papertwine/IMAG_Papertwine.h"
#include "host/ffgl/CFFGLPluginInfo.h"

#include <new>

namespace {

FFResult createPapertwine(CFFGLPlugin** instance)
{
    if (!instance)
        return FF_FAIL;
    *instance = nullptr;
    // A failed construction (out of memory) must not unwind into the host.
    try {
        *instance = new IMAG_Papertwine();
        return FF_SUCCESS;
    } catch (...) {
        return FF_FAIL;
    }
}

const CFFGLPluginInfo kPluginInfo(createPapertwine, "QP11", "Qel Papertwine",
                                  2, 1,  // FFGL API
                                  1, 0,  // plugin version
                                  FF_EFFECT, "", "", "Papertwine");

}  // namespace
