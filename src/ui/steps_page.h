#pragma once
#include <string>

namespace cenlu {

// The page "岑鹭成人用品详细上传步骤.htm" as GBK bytes (charset gb2312).
std::string StepsPageBytes();
// Its path in the working folder (byte text).
std::string StepsPagePath();

}  // namespace cenlu
