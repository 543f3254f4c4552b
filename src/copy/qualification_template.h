#pragma once
// Temporary: the qualification JSON with its two picture slots belongs to the picture
// selection of src/core; this declaration stands in until that header carries it.

#include <string>

namespace cenlu {

std::string QualificationTemplate();

}  // namespace cenlu
