#include "host/ffgl/ffglex/GL11Functions.h"

namespace ffglex {

// The platform's GL library provides them: the link has already checked that they exist.
bool bindGL11Functions()
{
    return true;
}

}  // namespace ffglex
