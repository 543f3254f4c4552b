#pragma once
// The edge between byte text (GB18030, everything below src/ui) and QString.

#include "text/encoding.h"

#include <QString>
#include <string>

namespace cenlu {

inline QString FromBytes(const std::string& bytes) {
  return QString::fromStdString(GbkToUtf8(bytes));
}

inline std::string ToBytes(const QString& text) { return Utf8ToGbk(text.toStdString()); }

}  // namespace cenlu
