// Tells the effect's main programs apart from the plugin's other programs on the current
// context, from outside: the main program is drawn with the effect's vertex stage, the only
// one that reads the uniform "maxUV" (the framework's passes share a vertex stage without
// uniforms). A variant of the main program may have compiled away any fragment uniform the
// switched-off features read, so the vertex stage is what is relied on.
#pragma once

#include <GL/glew.h>

namespace hostlib {

bool isEffectMainProgram(GLuint program);

}  // namespace hostlib
