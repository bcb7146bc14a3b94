#pragma once

#include <memory>
#include <vector>

namespace lumenfold {

// Anything the mutation tracker can be told about: the synced records and
// the local profiles. Change routing tells them apart by their dynamic type.
struct ModelObject {
  virtual ~ModelObject() = default;
};

using ModelObjectPtr = std::shared_ptr<ModelObject>;
using TouchList = std::vector<ModelObjectPtr>;

}  // namespace lumenfold
