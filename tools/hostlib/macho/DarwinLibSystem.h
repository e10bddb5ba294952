// /usr/lib/libSystem.B.dylib as a Mach-O image on this machine sees it: each symbol it may
// import, by its Mach-O name, bound to the machine's C library where the two agree and to a
// shim where Darwin's binary interface differs (type layouts, constants, variables that are
// functions here). A name not listed is not bound to a guess: the load fails naming it.
#pragma once

#include <string_view>

namespace hostlib::macho::darwin {

inline constexpr std::string_view kLibSystemPath = "/usr/lib/libSystem.B.dylib";

// The address the image gets for that import, or null.
void* libSystemSymbol(std::string_view machOName);

// Counted so that what Mach-O code left in the process (thread keys) goes when the last image
// does. imageUnloaded answers whether the image must stay mapped: it registered code to run
// when a thread ends, which may still run after the unload.
void imageLoaded();
bool imageUnloaded();

}  // namespace hostlib::macho::darwin
