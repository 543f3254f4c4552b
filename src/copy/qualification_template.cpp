#include "copy/qualification_template.h"

namespace cenlu {

// Weak, so that the definition of src/core wins as soon as it exists.
__attribute__((weak)) std::string QualificationTemplate() {
  return "{ \"qx_field_item_pack_image\" : \"图1\", \"qx_field_item_pack_image_2\" : \"图2\" }";
}

}  // namespace cenlu
