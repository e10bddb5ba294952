// The one definition of stb_image in the matte tests.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
