#pragma once

#include <string>
#include <variant>
#include <vector>

#include "base/bytes.h"

namespace qm {

// The content a transform is handed: a clip's text, its picture, its files, or nothing.
struct TextInput {
  std::string text;
};
struct PictureInput {
  Bytes png;
};
struct FilesInput {
  std::vector<std::string> paths;  // in clip order
};
struct NoInput {};

using TransformInput = std::variant<NoInput, TextInput, PictureInput, FilesInput>;

}  // namespace qm
