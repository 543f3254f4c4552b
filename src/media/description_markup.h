#pragma once
// The markup that descriptions are searched for and written with, named once: the Taobao
// Assistant and the packages already written read these exact bytes, so every stage that
// finds or writes a piece of it must agree on them.

#include <string_view>

namespace cenlu {

// A picture tag of the PC description, found from "<img" to the next ">".
inline constexpr std::string_view kImgTagOpen = "<img";
inline constexpr std::string_view kTagEnd = ">";
// A background picture as the package quotes it: background=""address"".
inline constexpr std::string_view kBackgroundOpen = "background=\"\"";
inline constexpr std::string_view kBackgroundClose = "\"\"";
// A local picture as the Taobao Assistant uploads it: "FILE:///" and the path.
inline constexpr std::string_view kLocalPicturePrefix = "FILE:///";

// The hidden table that carries the mobile description inside the PC description: written
// with kHiddenTableOpen, found from "<table" to "</table>".
inline constexpr std::string_view kTableOpen = "<table";
inline constexpr std::string_view kHiddenTableOpen = "<table width=1 height=1>";
inline constexpr std::string_view kTableClose = "</table>";

// The mobile description: <wapDesc><txt>text</txt><img>address</img></wapDesc>.
inline constexpr std::string_view kMobileOpen = "<wapDesc>";
inline constexpr std::string_view kMobileClose = "</wapDesc>";
inline constexpr std::string_view kMobileImgOpen = "<img>";
inline constexpr std::string_view kMobileImgClose = "</img>";
inline constexpr std::string_view kMobileTextOpen = "<txt>";
inline constexpr std::string_view kMobileTextClose = "</txt>";

// White text appended to every description a run builds from scratch (processing step 1 and
// every copied item): the marketplace refuses a description that ends up empty after its own
// clean-up, and this line is never empty.
inline constexpr std::string_view kDescriptionFiller =
    "<P><FONT color=#ffffff>这段代码是防止出现【描述不能少于0大于25000字符】的--岑鹭</FONT></P>";

}  // namespace cenlu
