#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace lumenfold {

// The profile that exists before any other is made; records no profile
// has claimed belong to it.
inline const QString kDefaultProfileId = QStringLiteral("default");

// Anything the mutation tracker can be told about: the synced records and
// the local profiles. Change routing tells them apart by their dynamic type.
struct ModelObject {
  virtual ~ModelObject() = default;
};

using ModelObjectPtr = std::shared_ptr<ModelObject>;
using TouchList = std::vector<ModelObjectPtr>;

}  // namespace lumenfold
