#pragma once
// Related-item advertising blocks: a tag carrying "_begin"/"_start" (or the capitals) through
// the next tag carrying "_end"/"_END". RemoveRelatedBlocks (description_cleanup.h) takes them
// out in one scan where it can follow the description exactly; the passes here are what it
// falls back to.

#include <string>
#include <string_view>

namespace cenlu {

// The markers, compared byte for byte (character-wise) on a tag as the tag listing has it.
bool CarriesBeginMarker(std::string_view tag);
bool CarriesEndMarker(std::string_view tag);

// The blocks removed pass by pass: every pass lists the tags from "<" to the next ">" (blanks
// trimmed, the listing ending at the first tag with nothing inside), takes the first end tag
// that has a begin tag before it and the nearest such begin tag, cuts the text from the first
// place that begin tag stands (in any case) to the first place of the end tag after it, and
// removes every exact copy of that block; the passes end when one removes nothing. Each pass
// works only where the text changed, so a description of many blocks takes time in proportion
// to its length, not to its length times its blocks.
std::string RemoveRelatedBlocksPassByPass(std::string_view description);

}  // namespace cenlu
