// One picture written as a PNG file the safe way: the name is checked before anything is drawn
// (a .png, in a folder that exists, replacing none of the files the run reads), and the file is
// written under a temporary name and renamed, so that a full disk or a failed encoder leaves an
// earlier file of the same name as it was. The preview's screenshots go through here.
#pragma once

#include "AtomicOutput.h"
#include "MediaProbe.h"
#include "OutputSparesInput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qprender {

// False with a message when `name` cannot take the picture.
bool planPngPicture(const std::string& name, const ProtectedFiles& files, OutputPlan* plan, std::string* error);

// rgba: width x height straight-alpha pixels, top row first.
bool writePngPicture(
    const OutputPlan& plan, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba, std::string* error);

}  // namespace qprender
