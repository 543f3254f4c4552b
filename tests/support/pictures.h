#pragma once
// Real pictures made by the tests with libvips.

#include <string>

namespace cenlu::test {

// A picture of the given size in the format of the suffix (".jpg", ".png", ".gif"), with a
// colour from `seed` so that pictures of equal size differ in their bytes.
std::string MakePicture(int width, int height, const std::string& suffix = ".jpg", int seed = 0);

}  // namespace cenlu::test
