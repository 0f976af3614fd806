// Dict: a PDF dictionary, name (without its slash) to object. A flat vector of entries scanned
// linearly while small, with a hash index once it grows; a later duplicate key replaces the
// earlier value. Iteration order is unspecified (callers must not rely on it).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kordune {

class PDFObject;

template <class V>
class FlatMap {
 public:
  using Entry = std::pair<std::string, V>;

  FlatMap() = default;
  FlatMap(const FlatMap& other) : entries_(other.entries_) { rebuild_index(); }
  FlatMap(FlatMap&&) noexcept = default;
  FlatMap& operator=(const FlatMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      rebuild_index();
    }
    return *this;
  }
  FlatMap& operator=(FlatMap&&) noexcept = default;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  void reserve(std::size_t n) { entries_.reserve(n); }

  // The value stored under `key`, or nullptr. Borrowed: valid until the map changes.
  const V* get(std::string_view key) const {
    std::size_t i = find(key);
    return i == npos ? nullptr : &entries_[i].second;
  }
  V* get(std::string_view key) {
    std::size_t i = find(key);
    return i == npos ? nullptr : &entries_[i].second;
  }
  bool contains(std::string_view key) const { return find(key) != npos; }

  // The value of the first key of `keys` that is present (a present Null counts), or nullptr.
  const V* get_any(std::span<const std::string_view> keys) const {
    for (std::string_view key : keys) {
      if (const V* value = get(key)) return value;
    }
    return nullptr;
  }
  const V* get_any(std::initializer_list<std::string_view> keys) const {
    return get_any(std::span<const std::string_view>(keys.begin(), keys.size()));
  }

  // Inserts or replaces.
  void set(std::string key, V value) {
    std::size_t i = find(key);
    if (i != npos) {
      entries_[i].second = std::move(value);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    if (index_) {
      index_->emplace(entries_.back().first, static_cast<std::uint32_t>(entries_.size() - 1));
    } else if (entries_.size() > kLinearLimit) {
      rebuild_index();
    }
  }

  bool erase(std::string_view key) {
    std::size_t i = find(key);
    if (i == npos) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    rebuild_index();
    return true;
  }

  friend bool operator==(const FlatMap& a, const FlatMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.entries_) {
      const V* other = b.get(key);
      if (!other || !(*other == value)) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  static constexpr std::size_t kLinearLimit = 24;

  std::size_t find(std::string_view key) const {
    if (index_) {
      auto it = index_->find(std::string(key));
      return it == index_->end() ? npos : it->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].first == key) return i;
    }
    return npos;
  }

  void rebuild_index() {
    if (entries_.size() <= kLinearLimit) {
      index_.reset();
      return;
    }
    index_ = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
    index_->reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      index_->emplace(entries_[i].first, static_cast<std::uint32_t>(i));
    }
  }

  std::vector<Entry> entries_;
  // Only for large dictionaries, so that building one stays linear.
  std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> index_;
};

using Dict = FlatMap<PDFObject>;

}  // namespace kordune
