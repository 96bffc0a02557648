// The browser build's copy of stb_image: only the decoder the embedded TGA images need.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>
