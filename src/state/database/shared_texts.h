#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lumenfold {

// The texts that recur across the rows of one load (owners, modes, labels,
// the ids other records point at) and the lists of them, each made once and
// shared by every record that holds it. Only for the thread of its load.
class SharedTexts {
 public:
  // The text of these UTF-8 bytes, the same one each time the same bytes
  // come; texts that are empty or not plain ASCII are made afresh.
  QString text(std::string_view utf8);

  // Lists of texts by their plain form, `["a","b"]`: items of printable
  // ASCII without quotes or backslashes, nothing else in the text.
  const QStringList* findList(std::string_view plain) const;
  void keepList(std::string_view plain, const QStringList& list);

 private:
  template <typename V>
  struct Table {
    struct Entry {
      std::size_t hash = 0;
      bool used = false;
      V value;
    };
    std::vector<Entry> entries;
    std::size_t count = 0;
  };

  Table<QString> texts_;
  Table<QStringList> lists_;
};

}  // namespace lumenfold
