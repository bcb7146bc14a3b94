#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class TemplateStore;
class TagStore;
class Template;

// Writes a template with its companions as a template file and reads one
// back as new templates.
class TemplateCodec {
 public:
  using TemplatePtr = std::shared_ptr<Template>;

  TemplateCodec(TemplateStore& templates, TagStore& tags, MutationTracker& tracker,
                std::function<QString()> currentUid);

  QString exportText(const Template& host) const;
  Json encode(const Template& host) const;
  // Throws FormatError with the message to show for a file it refuses.
  TemplatePtr importText(const QString& text);
  TemplatePtr instantiate(const Json& document);

 private:
  TemplateStore& templates_;
  TagStore& tags_;
  MutationTracker& tracker_;
  std::function<QString()> currentUid_;
};

}  // namespace lumenfold
