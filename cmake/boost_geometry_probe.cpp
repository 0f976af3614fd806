// Uses Boost.Geometry the way the plane's dynamic tree does (an R*-tree of boxes, inserts,
// removals and a walk over its nodes), so that compiling it tells whether this compiler takes
// the installed Boost headers. CMake compiles it to choose the flags of that one source, and
// scripts/clang.sh to choose the clang of the sanitizer build.
#include <boost/geometry.hpp>
#include <boost/geometry/index/detail/rtree/utilities/view.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstddef>
#include <utility>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Envelope = bg::model::box<Point>;
using Entry = std::pair<Envelope, std::size_t>;
using Tree = bgi::rtree<Entry, bgi::rstar<16>>;

int main() {
  Tree tree;
  tree.insert(Entry(Envelope(Point(0, 0), Point(1, 1)), 1));
  bgi::detail::rtree::utilities::view<Tree> view(tree);
  std::size_t removed = tree.remove(Entry(Envelope(Point(0, 0), Point(1, 1)), 1));
  return static_cast<int>(removed + view.depth());
}
