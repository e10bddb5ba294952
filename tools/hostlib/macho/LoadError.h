// What goes wrong while loading a Mach-O image: the message says what and where, for the
// host's error text. Thrown inside the loader only; MachOLibrary::open turns it into a string.
#pragma once

#include <stdexcept>
#include <string>

namespace hostlib::macho {

class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace hostlib::macho
