/*
 * Keeps one copy of each recurring ASCII text, and of each list of such texts, for the rows of one
 * load. Both live in hash tables that share the probing and growing code and are searched by raw
 * bytes, so a hit builds no new string or list.
 */
#include "state/database/shared_texts.h"

#include <functional>
#include <utility>

namespace lumenfold {

namespace {

// Whether an ASCII text holds exactly these bytes.
bool sameAscii(const QString& text, std::string_view bytes) {
  if (text.size() != qsizetype(bytes.size())) return false;
  const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (units[i] != char16_t(static_cast<unsigned char>(bytes[i]))) return false;
  }
  return true;
}

// Whether `plain` is the plain form of `list`.
bool samePlainList(const QStringList& list, std::string_view plain) {
  // Walks the text without parsing it into a list. For ["a","b"], 9 bytes long, `at` goes from 1
  // to 4 after the first item, 5 after the comma and 8 after the second; 8 + 1 == 9 then leaves
  // room for just the closing bracket.
  std::size_t at = 1;
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QString& item = list[i];
    const std::size_t size = std::size_t(item.size());
    if (i > 0) {
      if (at >= plain.size() || plain[at] != ',') return false;
      ++at;
    }
    if (plain.size() < at + size + 2 || plain[at] != '"' || plain[at + size + 1] != '"')
      return false;
    if (!sameAscii(item, plain.substr(at + 1, size))) return false;
    at += size + 2;
  }
  return at + 1 == plain.size();
}

bool isAscii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::size_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

// Open addressing with linear probing, kept at most half full.
template <typename Entry, typename Same>
Entry* probe(std::vector<Entry>& entries, std::size_t hash, Same&& same) {
  // Works as a modulo only while the size is a power of two. The loop ends because a half-full
  // table always has an unused entry.
  const std::size_t mask = entries.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Entry& entry = entries[i];
    if (!entry.used || (entry.hash == hash && same(entry.value))) return &entry;
  }
}

template <typename Entry>
void makeRoomForOneMore(std::vector<Entry>& entries, std::size_t count) {
  // With 256 entries the 128th still fits, as 128 * 2 = 256; the 129th doubles the table to 512.
  // Growing moves the entries, so pointers into the table go stale.
  if ((count + 1) * 2 <= entries.size()) return;
  std::vector<Entry> old(entries.empty() ? 256 : entries.size() * 2);
  old.swap(entries);
  for (Entry& entry : old) {
    if (!entry.used) continue;
    *probe(entries, entry.hash, [](const auto&) { return false; }) = std::move(entry);
  }
}

}  // namespace

QString SharedTexts::text(std::string_view utf8) {
  if (utf8.empty() || !isAscii(utf8)) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  }
  makeRoomForOneMore(texts_.entries, texts_.count);
  const std::size_t hash = hashOf(utf8);
  auto* entry =
      probe(texts_.entries, hash, [&](const QString& text) { return sameAscii(text, utf8); });
  if (!entry->used) {
    *entry = {hash, true, QString::fromLatin1(utf8.data(), qsizetype(utf8.size()))};
    ++texts_.count;
  }
  return entry->value;
}

const QStringList* SharedTexts::findList(std::string_view plain) const {
  // An empty table would give probe a mask of all ones and no entry to look at.
  if (lists_.entries.empty()) return nullptr;
  auto& entries = const_cast<std::vector<Table<QStringList>::Entry>&>(lists_.entries);
  const auto* entry = probe(entries, hashOf(plain),
                            [&](const QStringList& list) { return samePlainList(list, plain); });
  return entry->used ? &entry->value : nullptr;
}

// The first list kept for a text stays. A pointer from findList holds only until a call here grows
// the table.
void SharedTexts::keepList(std::string_view plain, const QStringList& list) {
  makeRoomForOneMore(lists_.entries, lists_.count);
  const std::size_t hash = hashOf(plain);
  auto* entry = probe(lists_.entries, hash,
                      [&](const QStringList& kept) { return samePlainList(kept, plain); });
  if (!entry->used) {
    *entry = {hash, true, list};
    ++lists_.count;
  }
}

}  // namespace lumenfold
