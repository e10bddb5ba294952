/*
 * Sizes the bins target to the output, while the per-piece target has a fixed size and is kept
 * when the output changes.
 */
#include "debris/DebrisTiles.h"

#include "debris/DebrisState.h"

namespace fx {

bool DebrisTiles::ReadyFor(int width, int height) const
{
    // For 1920 × 1080 the bins must be 120 × 69: 68 tile rows, rounded up from 67.5, plus one.
    return pieces.GetGLID() != 0 && bins.GetGLID() != 0 && bins.GetWidth() == debrisTilesAcross(width) &&
           bins.GetHeight() == debrisBinRows(height);
}

bool DebrisTiles::Allocate(int width, int height)
{
    const bool made = (pieces.GetGLID() != 0 || pieces.Create(kDebrisPieces, kDebrisPieceRows, GL_RGBA32F)) &&
                      bins.Create(debrisTilesAcross(width), debrisBinRows(height), GL_RGBA32UI);
    if (!made)
        Release();
    return made;
}

void DebrisTiles::Release()
{
    pieces.Release();
    bins.Release();
}

}  // namespace fx
