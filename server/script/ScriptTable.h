#pragma once
// Storage for a run of records (a function's statements, their lines and its
// locals, an engine's globals, a struct type's members) that holds what the
// program uses rather than its limit: a function has a few dozen statements
// where 1024 are allowed, and a native has none.
// Every game compiles three programs against about a hundred natives, so
// tables of the full limit made a game cost megabytes.
//
// The compiler sizes a table as it appends (Reserve) and trims it to its
// count once the body is read (Fit); each can move the elements, so it holds
// no reference into the table across them. A write at an index that the
// table does not hold yet (records filled in by hand) takes the whole limit
// at once, so that references into the table stay valid from then on, as
// with a fixed array. Reading an index that is not held gives an element in
// its empty state. Indexes beyond the limit are the caller's to refuse.
//
// Elements are plain records: they own nothing that a copy would duplicate
// (their owned blocks are released by hand before the table lets them go).
#include <cstddef>

template <typename T>
class ScriptTable {
public:
  explicit ScriptTable(int limit) : limit_(limit) {}
  ~ScriptTable() { delete[] items_; }
  ScriptTable(const ScriptTable&) = delete;
  ScriptTable& operator=(const ScriptTable&) = delete;

  int Limit() const { return limit_; }
  int Capacity() const { return capacity_; }
  size_t Bytes() const { return sizeof(T) * static_cast<size_t>(capacity_); }

  // Room for at least n elements (never more than the limit), keeping those
  // held; grows by doubling so that appending one by one stays cheap.
  void Reserve(int n) {
    if (n > limit_) n = limit_;
    if (n <= capacity_) return;
    int grown = capacity_ < 4 ? 4 : capacity_ * 2;
    if (grown < n) grown = n;
    if (grown > limit_) grown = limit_;
    Resize(grown);
  }

  // Keeps exactly the first n elements; those beyond must hold nothing.
  void Fit(int n) {
    if (n < 0) n = 0;
    if (n > limit_) n = limit_;
    if (n != capacity_) Resize(n);
  }

  template <typename I>
  T& operator[](I index) {
    if (static_cast<long long>(index) >= capacity_ && capacity_ < limit_) Resize(limit_);
    return items_[index];
  }
  template <typename I>
  const T& operator[](I index) const {
    if (static_cast<long long>(index) < 0 || static_cast<long long>(index) >= capacity_) return Empty();
    return items_[index];
  }

  // The held elements in a row (null when none is held).
  operator T*() { return items_; }
  operator const T*() const { return items_; }

private:
  static const T& Empty() {
    static const T empty{};
    return empty;
  }

  void Resize(int n) {
    T* items = n > 0 ? new T[static_cast<size_t>(n)]() : nullptr;
    int kept = n < capacity_ ? n : capacity_;
    for (int i = 0; i < kept; i++) items[i] = items_[i];
    delete[] items_;
    items_ = items;
    capacity_ = n;
  }

  T* items_ = nullptr;
  int capacity_ = 0;
  int limit_;
};
