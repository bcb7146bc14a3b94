#pragma once

#include <QHash>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

namespace lumenfold {

// Raised by a walk over a record list that changed under it.
class ConcurrentModificationError : public std::logic_error {
 public:
  ConcurrentModificationError()
      : std::logic_error("record list changed while it was being walked") {}
};

// Records in arrival order with constant-time removal by identity: a removed
// slot is left empty and the slots are compacted once half of them are empty.
// A walk fails loudly if the list changes under it; callers that change the
// store while walking copy it first (toVector).
template <typename T>
class RecordList {
 public:
  using Ptr = std::shared_ptr<T>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Ptr;
    using difference_type = std::ptrdiff_t;
    using pointer = const Ptr*;
    // Like a vector's: a body that changes the list must not use the
    // reference afterwards; the walk then fails at its next step.
    using reference = const Ptr&;

    const_iterator() = default;
    const_iterator(const RecordList* list, std::size_t i)
        : list_(list), i_(i), version_(list->version_) {
      skip();
    }
    reference operator*() const {
      check();
      return list_->slots_[i_];
    }
    pointer operator->() const {
      check();
      return &list_->slots_[i_];
    }
    const_iterator& operator++() {
      check();
      ++i_;
      skip();
      return *this;
    }
    const_iterator operator++(int) {
      auto copy = *this;
      ++*this;
      return copy;
    }
    // Past-the-end is where the walk started to be past the end.
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    void check() const {
      if (list_->version_ != version_) throw ConcurrentModificationError();
    }
    void skip() {
      while (i_ < list_->slots_.size() && !list_->slots_[i_]) ++i_;
    }
    const RecordList* list_ = nullptr;
    std::size_t i_ = 0;
    std::uint64_t version_ = 0;
  };

  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, slots_.size()); }

  std::size_t size() const { return positions_.size(); }
  bool empty() const { return positions_.isEmpty(); }
  bool contains(const T* record) const { return positions_.contains(record); }

  void reserve(std::size_t size) {
    slots_.reserve(size);
    positions_.reserve(qsizetype(size));
  }

  void append(Ptr record) {
    ++version_;
    positions_.insert(record.get(), slots_.size());
    slots_.push_back(std::move(record));
  }

  bool remove(const T* record) {
    const auto it = positions_.constFind(record);
    if (it == positions_.cend()) return false;
    ++version_;
    slots_[*it].reset();
    positions_.erase(it);
    if (slots_.size() > 32 && static_cast<std::size_t>(positions_.size()) * 2 < slots_.size()) {
      compact();
    }
    return true;
  }

  void clear() {
    ++version_;
    slots_.clear();
    positions_.clear();
  }

  // A copy, for callers that change the store while they walk it.
  std::vector<Ptr> toVector() const { return std::vector<Ptr>(begin(), end()); }

  Ptr first() const { return empty() ? Ptr() : *begin(); }

  // The slots in arrival order, empty where a record was removed: for walks
  // that ask for a record's memory before they reach it.
  std::span<const Ptr> slotSpan() const { return slots_; }

 private:
  void compact() {
    std::vector<Ptr> kept;
    kept.reserve(positions_.size());
    for (auto& p : slots_) {
      if (p) {
        positions_[p.get()] = kept.size();
        kept.push_back(std::move(p));
      }
    }
    slots_ = std::move(kept);
  }

  std::vector<Ptr> slots_;
  QHash<const T*, std::size_t> positions_;
  std::uint64_t version_ = 0;
};

}  // namespace lumenfold
