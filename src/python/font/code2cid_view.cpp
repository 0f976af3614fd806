#include "python/font/code2cid_view.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/values/args.h"

namespace kordune::python {
namespace {

// The view built in C++ first, so that the many codes of overlapping ranges cost a few array
// steps each rather than Python dictionary operations. Nodes live in one vector and refer to
// each other by index: no recursion, however long a code.
class CodeTree {
 public:
  CodeTree() : nodes_(1) {}

  // False when the code passes through a byte whose entry is a CID.
  bool insert(std::string_view code, std::uint64_t cid) {
    if (code.empty()) return true;
    std::size_t node = 0;
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
      Entry& entry = entry_for(node, static_cast<std::uint8_t>(code[i]));
      if (entry.is_cid) return false;
      std::size_t child = entry.child;
      if (child == kNone) {
        child = nodes_.size();
        entry.child = child;  // `entry` is not touched after the push, which moves the nodes
        nodes_.emplace_back();
      }
      node = child;
    }
    Entry& last = entry_for(node, static_cast<std::uint8_t>(code.back()));
    last.is_cid = true;
    last.cid = cid;
    last.child = kNone;  // a code replaces the codes it prefixed
    return true;
  }

  py::dict to_py() const {
    py::dict root;
    std::vector<std::pair<std::size_t, py::dict>> pending{{0, root}};
    while (!pending.empty()) {
      auto [node, dict] = std::move(pending.back());
      pending.pop_back();
      for (const Entry& entry : nodes_[node].entries) {
        py::int_ key(entry.byte);
        if (entry.is_cid) {
          dict[key] = py::int_(entry.cid);
        } else {
          py::dict child;
          dict[key] = child;
          pending.emplace_back(entry.child, std::move(child));
        }
      }
    }
    return root;
  }

 private:
  static constexpr std::size_t kNone = 0;  // node 0 is the root, never anyone's child
  static constexpr std::size_t kIndexFrom = 16;

  // One key of a dictionary: a CID, or the node of a sub-dictionary.
  struct Entry {
    std::uint8_t byte = 0;
    bool is_cid = false;
    std::uint64_t cid = 0;  // a range's CIDs may run past 2^32-1
    std::size_t child = kNone;
  };
  struct Node {
    std::vector<Entry> entries;  // in order of first insertion, as a dictionary keeps them
    std::unique_ptr<std::array<std::uint16_t, 256>> index;  // position + 1, once large
  };

  // The entry of `byte` in the node, added (neither CID nor child yet) when missing.
  Entry& entry_for(std::size_t node_index, std::uint8_t byte) {
    Node& node = nodes_[node_index];
    if (node.index) {
      std::uint16_t& at = (*node.index)[byte];
      if (at == 0) {
        node.entries.push_back(Entry{.byte = byte});
        at = static_cast<std::uint16_t>(node.entries.size());
      }
      return node.entries[at - 1];
    }
    for (Entry& entry : node.entries) {
      if (entry.byte == byte) return entry;
    }
    node.entries.push_back(Entry{.byte = byte});
    if (node.entries.size() >= kIndexFrom) {
      node.index = std::make_unique<std::array<std::uint16_t, 256>>();
      node.index->fill(0);
      for (std::size_t i = 0; i < node.entries.size(); ++i) {
        (*node.index)[node.entries[i].byte] = static_cast<std::uint16_t>(i + 1);
      }
    }
    return node.entries.back();
  }

  std::vector<Node> nodes_;
};

std::uint32_t big_endian(const std::string& bytes) {
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

// Inserts every code of the range: one-byte and two-byte ranges code by code, any other only
// its start code.
bool insert_range(CodeTree& tree, const CidRange& range) {
  const std::size_t length = range.start.size();
  if (length != range.end.size() || (length != 1 && length != 2)) {
    return tree.insert(range.start, range.cid_start);
  }
  const std::uint32_t first = big_endian(range.start);
  const std::uint32_t last = big_endian(range.end);
  std::string code(length, '\0');
  for (std::uint32_t value = first; value <= last; ++value) {
    if (length == 1) {
      code[0] = static_cast<char>(value);
    } else {
      code[0] = static_cast<char>(value >> 8);
      code[1] = static_cast<char>(value & 0xFF);
    }
    if (!tree.insert(code, std::uint64_t{range.cid_start} + (value - first))) return false;
  }
  return true;
}

[[noreturn]] void raise_through_cid() {
  raise_type("code2cid: a code passes through a byte that already maps to a CID");
}

}  // namespace

py::dict code2cid_view(const CMap& cmap) {
  CodeTree tree;
  for (const auto& [code, cid] : cmap.explicit_mappings()) {
    if (!tree.insert(code, cid)) raise_through_cid();
  }
  for (const CidRange& range : cmap.range_entries()) {
    if (!insert_range(tree, range)) raise_through_cid();
  }
  return tree.to_py();
}

}  // namespace kordune::python
