// The content types the page store and the image route answer with, by a file's ending.
#pragma once

#include <string_view>

namespace vellora::platform {

// The type of an image file by its ending (any case), nullptr when it is not one we serve.
const char* image_type_of(std::string_view path);

}  // namespace vellora::platform
