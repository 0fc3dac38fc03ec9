// Number texts of the edit control: normalising on exit and digit groups for painting.
#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace zuna {

// Normalises a number text typed with the decimal separator: leading zeros go, the
// decimals are cut or padded to `decimals` digits, zeros are added up to `decimalsShown`
// and a minus stays only on a value other than 0. An empty integer part reads as 0.
// nullopt when the text is not a number.
std::optional<QString> FormatNumberText(const QString &text, QChar separator, int decimals, int decimalsShown);

// The text split into digit groups from the right; the minus sign stands outside the
// groups. With decimalsShown 0 the decimal part goes, otherwise that many characters of it
// stay after the separator.
QString GroupDigits(const QString &text, QChar separator, int decimalsShown, int numberCount, QChar space);

// The text without its separator and everything after it.
QString withoutDecimalPart(const QString &text, QChar separator);

// The text read as a number with the given decimal separator; nullopt when it is none.
std::optional<double> readNumber(const QString &text, QChar separator);

// The shortest general form of a number with the given decimal separator ("100", "1,5").
QString shortestNumber(double value, QChar separator);

} // namespace zuna
