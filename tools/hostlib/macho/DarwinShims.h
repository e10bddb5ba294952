// The shim groups behind the libSystem table (DarwinLibSystem.cpp), one file each. Each adds
// its Mach-O names to the table.
#pragma once

#include <string_view>
#include <unordered_map>

namespace hostlib::macho::darwin {

using SymbolTable = std::unordered_map<std::string_view, void*>;

void addRuntimeShims(SymbolTable& table);   // errno, atexit, stack guard, thread-locals, unwinding
void addThreadShims(SymbolTable& table);    // pthread types and static initialisers
void addFileShims(SymbolTable& table);      // stdio globals, stat, strerror_r, directories
void addTimeShims(SymbolTable& table);      // clock ids, mach time
void addLocaleShims(SymbolTable& table);    // the rune table, ctype, locale masks
void addDynamicLoaderShims(SymbolTable& table);  // dlopen of OpenGL.framework, CGL

// Thread keys made by Mach-O code, deleted when the last image is unloaded (DarwinThreads.cpp).
void deleteImageThreadKeys();
// Whether Mach-O code registered thread-exit destructors (DarwinRuntime.cpp).
bool threadExitDestructorsRegistered();

}  // namespace hostlib::macho::darwin
