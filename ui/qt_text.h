// Conversions between the core's UTF-8 texts and Qt strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace zuna {

inline QString toQ(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toStd(const QString &text)
{
    return text.toStdString();
}

} // namespace zuna
