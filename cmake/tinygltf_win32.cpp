// tinygltf's implementation for the Windows build (Linux links Debian's libtinygltf, built from
// the same header): its default image reader and writer are stb's.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
