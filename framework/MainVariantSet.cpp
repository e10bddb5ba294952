/*
 * Keeps the number of linked or linking variants bounded by evicting the least recently drawn one
 * that nobody holds. Failed records stay in the map, since they carry the mark that prevents a
 * retry.
 */
#include "framework/MainVariantSet.h"

namespace fx {

namespace {

bool isLive(const MainVariantSet::Variant& variant)
{
    return variant.program.IsReady() || variant.program.IsCompiling();
}

}  // namespace

size_t MainVariantSet::LiveCount() const
{
    size_t live = 0;
    for (const auto& [key, variant] : variants)
        live += isLive(variant) ? 1 : 0;
    return live;
}

void MainVariantSet::MakeRoomFor(VariantKey key)
{
    // `key` itself is left out of the count. With eight others live, one is evicted, `live` falls
    // to 7 and the loop ends, leaving room for the new one.
    for (size_t live = LiveCount() - (isLive(Record(key)) ? 1 : 0); live >= kMaxMainVariants; --live) {
        auto oldest = variants.end();
        for (auto it = variants.begin(); it != variants.end(); ++it) {
            const Variant& v = it->second;
            if (it->first != key && v.holders == 0 && isLive(v) &&
                (oldest == variants.end() || v.lastDrawn < oldest->second.lastDrawn))
                oldest = it;
        }
        // Every one is some instance's own this frame: none may go.
        if (oldest == variants.end())
            return;
        oldest->second.program.FreeGLResources();
        variants.erase(oldest);
    }
}

void MainVariantSet::ReleaseGL()
{
    for (auto& [key, variant] : variants)
        variant.program.FreeGLResources();
    variants.clear();
}

}  // namespace fx
