#pragma once
// Text taken from marketplace pages, made fit for the package format before a row is built:
// the assistant client splits rows at line breaks and fields at TAB, and reads a field's
// double quotes by the format's quoting rules, so none of that may come from a page.

#include "core/field_rules.h"

#include <string>
#include <string_view>

namespace cenlu {

// TAB, CR and LF become a blank (a CR LF pair one blank); every other control character
// (C0, DEL, C1) is dropped.
std::string WithoutControls(std::string_view text);
// Every value of a copied row made safe for its column: no control characters; in a quoted
// column each double quote of the page text doubled, in the description (whose quotes are
// doubled when it is built) a quote left alone doubled; in an unquoted column no double quote.
void MakeRowSafe(RowValues& values);

}  // namespace cenlu
