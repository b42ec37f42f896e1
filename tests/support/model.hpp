#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>

#include "host/geometry.hpp"
#include "host/handles.hpp"

// Looking at the model of the running host. What is asked for and not there throws, which fails the test.

host::Object object_at(std::string_view path);

/// The first face at the point.
host::Face face_at(host::gpnt3d point);

// What the console's `children` and `info` answer.
std::vector<std::string> children_of(std::string_view path);
std::vector<double> box_of(std::string_view path);
double volume_of(std::string_view path);
int solids_of(std::string_view path);

/// An instance as the model holds it: its path, its placement (its origin, then its x, y and z axes) and its box.
struct Instance {
    std::string path;
    std::vector<double> placement, box;
};

/// Every instance under the path, depth first.
std::vector<Instance> instances_under(std::string_view path);

/// The paths of the parts and workplanes that the viewport draws.
std::vector<std::string> drawn_in(std::string_view viewport);

testing::Matcher<std::vector<double>> IsBox(host::gpnt3d min, host::gpnt3d max, double tolerance = host::resolution);
testing::Matcher<host::gpnt3d> IsAt(host::gpnt3d point, double tolerance = host::resolution);
