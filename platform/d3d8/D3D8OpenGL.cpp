#include "D3D8Device.h"
namespace d3d8 {
std::unique_ptr<BackEnd> MakeOpenGLBackEnd() { return nullptr; }
}
