#include "json/locate_many.h"

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include "json/document.h"
#include "json/locate.h"
#include "json/scanner.h"

namespace packspan::json {
namespace {

// The paths as a tree of keys: node 0 is the top-level value, each other
// node one key below its parent. A node may end some paths and lead on to
// others.
class KeyTree {
 public:
  struct Node {
    std::uint32_t parent = kNoOffset;
    std::uint32_t firstPath = kNoOffset;  // the first path that ends here
    bool leadsOn = false;                 // some path goes deeper
    bool matched = false;                 // its member was met (the first with the name wins)
    std::uint32_t object = kNoOffset;     // its value, read member by member, in `objects`
  };

  KeyTree(std::span<const KeyPath> paths, std::vector<PathPosition>& out)
      : nodes_(1), pathNode_(paths.size()), nextAtNode_(paths.size(), kNoOffset) {
    std::size_t keys = 0;
    for (const KeyPath& path : paths) keys += path.size();
    nodes_.reserve(keys + 1);
    children_.reserve(keys);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::uint32_t node = 0;
      for (std::string_view key : paths[i]) {
        nodes_[node].leadsOn = true;
        auto [it, added] = children_.try_emplace(Edge{node, key}, static_cast<std::uint32_t>(nodes_.size()));
        if (added) nodes_.push_back(Node{node});
        node = it->second;
      }
      pathNode_[i] = node;
      Node& end = nodes_[node];
      if (end.firstPath == kNoOffset) {
        end.firstPath = static_cast<std::uint32_t>(i);
      } else {
        // After the first path at the node, in the chain of its others.
        out[i].twin = end.firstPath;
        nextAtNode_[i] = nextAtNode_[end.firstPath];
        nextAtNode_[end.firstPath] = static_cast<std::uint32_t>(i);
      }
    }
    // The nearest proper prefix that some path names, once all are known.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      for (std::uint32_t up = nodes_[pathNode_[i]].parent; up != kNoOffset; up = nodes_[up].parent) {
        if (nodes_[up].firstPath != kNoOffset) {
          out[i].ancestor = nodes_[up].firstPath;
          break;
        }
      }
    }
  }

  Node& node(std::uint32_t n) { return nodes_[n]; }
  std::uint32_t pathNode(std::size_t path) const { return pathNode_[path]; }

  // The child of `node` for a member named `name` met for the first time
  // in its object, else kNoOffset.
  std::uint32_t firstChild(std::uint32_t node, std::string_view name) {
    if (!nodes_[node].leadsOn) return kNoOffset;
    const auto it = children_.find(Edge{node, name});
    if (it == children_.end() || nodes_[it->second].matched) return kNoOffset;
    nodes_[it->second].matched = true;
    return it->second;
  }

  // Calls visit(path) for every path that ends at `node`.
  template <class Visit>
  void forPathsAt(std::uint32_t node, Visit&& visit) const {
    for (std::uint32_t path = nodes_[node].firstPath; path != kNoOffset; path = nextAtNode_[path]) visit(path);
  }

 private:
  struct Edge {
    std::uint32_t parent;
    std::string_view key;
    bool operator==(const Edge&) const = default;
  };
  struct EdgeHash {
    std::size_t operator()(const Edge& e) const {
      return std::hash<std::string_view>()(e.key) ^ (static_cast<std::size_t>(e.parent) * 0x9E3779B97F4A7C15ull);
    }
  };

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> pathNode_;
  std::unordered_map<Edge, std::uint32_t, EdgeHash> children_;
  std::vector<std::uint32_t> nextAtNode_;  // per path: the next path that ends at its node
};

// An object being read member by member.
struct Frame {
  std::uint32_t node;    // its key in the tree
  std::uint32_t object;  // its entry in `objects`
  std::uint32_t count = 0;
  std::uint32_t previousEnd;
  // The member being read: its node (kNoOffset when no path names it), its
  // name's quote and its value's first byte.
  std::uint32_t member = kNoOffset;
  std::uint32_t nameStart = 0;
  std::uint32_t valueStart = 0;
};

std::uint32_t u32(std::size_t offset) { return static_cast<std::uint32_t>(offset); }

}  // namespace

Status locateMany(std::string_view text, std::span<const KeyPath> paths, ManyPositions& out) {
  out.paths.assign(paths.size(), PathPosition{});
  out.objects.clear();
  KeyTree tree(paths, out.paths);
  Scanner s(text);
  if (!s.skipWhitespaceExpectMore()) return s.takeError();

  if (paths.empty()) {
    if (!s.skipValue()) return s.takeError();
  } else {
    if (s.peek() != '{') return notAnObjectError(text, s.pos());
    // No recursion: the objects being read are on `open`, as deep as the
    // longest path at most.
    std::vector<Frame> open;
    // Opens the object at the read position as the value of `node`; true
    // when it is empty (and then already closed).
    const auto enter = [&](std::uint32_t node, std::uint32_t holderNameStart, bool& empty) {
      const std::uint32_t brace = u32(s.pos());
      const auto object = static_cast<std::uint32_t>(out.objects.size());
      out.objects.push_back(ObjectPosition{brace, 0, 0, kNoOffset, kNoOffset, kNoOffset, holderNameStart,
                                           static_cast<std::uint32_t>(open.size())});
      tree.node(node).object = object;
      if (!s.beginObject(empty)) return false;
      if (empty) {
        out.objects[object].close = u32(s.pos() - 1);
      } else {
        open.push_back(Frame{node, object, 0, brace + 1});
      }
      return true;
    };
    std::string scratch;  // decoded names with escapes
    bool empty = false;
    if (!enter(0, kNoOffset, empty)) return s.takeError();
    while (!open.empty()) {
      // At a member's name.
      {
        Frame& f = open.back();
        f.nameStart = u32(s.pos());
        std::string_view name;
        if (!s.readKey(name, scratch)) return s.takeError();
        f.member = tree.firstChild(f.node, name);
        if (f.member != kNoOffset && tree.node(f.member).leadsOn) {
          if (s.atEnd()) return JsonError::at(ErrorKind::Eof, text.size());
          if (s.peek() != '{') return notAnObjectError(text, s.pos());
          f.valueStart = u32(s.pos());
          const std::uint32_t nameStart = f.nameStart;
          if (!enter(f.member, nameStart, empty)) return s.takeError();
          if (!empty) continue;  // on to its first member
        } else {
          std::size_t begin = 0;
          if (!s.skipValue(&begin)) return s.takeError();
          f.valueStart = u32(begin);
        }
      }
      // A member's value has ended; so may its object, and the ones around.
      for (;;) {
        Frame& f = open.back();
        const std::uint32_t valueEnd = u32(s.pos());
        ObjectPosition& object = out.objects[f.object];
        object.lastNameStart = f.nameStart;
        object.lastValueStart = f.valueStart;
        object.lastValueEnd = valueEnd;
        s.skipWhitespace();
        const std::uint32_t commaAt = u32(s.pos());
        bool more = false;
        if (!s.nextMember(more)) return s.takeError();
        if (f.member != kNoOffset) {
          tree.forPathsAt(f.member, [&](std::uint32_t path) {
            out.paths[path] = PathPosition{PathPosition::Status::Found,
                                           f.nameStart,
                                           f.valueStart,
                                           valueEnd,
                                           f.count,
                                           f.previousEnd,
                                           more ? commaAt : kNoOffset,
                                           f.object,
                                           out.paths[path].ancestor,
                                           out.paths[path].twin};
          });
        }
        ++f.count;
        f.previousEnd = valueEnd;
        if (more) break;
        object.close = u32(s.pos() - 1);
        object.count = f.count;
        open.pop_back();
        if (open.empty()) break;
      }
    }
  }

  if (Status tail = checkAfterValue(text, s.pos()); !tail.ok()) return tail;

  // Paths not met: absent where the object that would hold them was read.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    PathPosition& p = out.paths[i];
    if (p.status == PathPosition::Status::Found) continue;
    const std::uint32_t holder = tree.node(tree.node(tree.pathNode(i)).parent).object;
    if (holder != kNoOffset) {
      p.status = PathPosition::Status::Absent;
      p.parent = holder;
    }
  }
  return {};
}

}  // namespace packspan::json
