#include "core/row_stages.h"

namespace cenlu {

// The stages of the three steps are added here as they are built; until then a row keeps
// its read values and an empty picture field.
void RunRowStages(const RunContext& /*context*/, RowWork& /*row*/) {}

}  // namespace cenlu
