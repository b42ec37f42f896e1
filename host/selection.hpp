#pragma once

#include <vector>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Selections are commands: they can fail. None of them highlights anything.
namespace oli {

/// The parts and assemblies directly in an assembly, in creation order, less those to remove.
struct InAssembly {
    host::Object assembly;
    std::vector<host::Object> remove;
};
std::vector<host::Object> get_selection(const InAssembly& query);

/// The faces on which a point lies; those of parts that the current viewport draws come first.
struct FacesAt {
    host::gpnt3d point;
};
std::vector<host::Face> get_selection(const FacesAt& query);

enum class FaceType { plane, cylinder };
enum class EdgeType { line, circle };

struct FacesInPart {
    host::Object part;
    FaceType type;
};
std::vector<host::Face> get_selection(const FacesInPart& query);

/// The faces that meet at an edge.
struct FacesByEdge {
    host::Edge edge;
    FaceType type;
};
std::vector<host::Face> get_selection(const FacesByEdge& query);

struct EdgesInPart {
    host::Object part;
    EdgeType type;
};
std::vector<host::Edge> get_selection(const EdgesInPart& query);

/// The edges that bound a face.
struct EdgesByFace {
    host::Face face;
    EdgeType type;
};
std::vector<host::Edge> get_selection(const EdgesByFace& query);

}  // namespace oli
