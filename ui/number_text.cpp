// Number texts of the edit control.
#include "ui/number_text.h"

#include <algorithm>
#include <cmath>

namespace zuna {

namespace {

// Normalises typed number texts, groups their digits for painting and converts them to and from
// double. FormatNumberText works on the characters alone, so long numbers lose no digits to
// floating point, and it reports a bad text as nullopt; GroupDigits does no such check and expects
// a text that is already a number. The digit test accepts ASCII digits only and also passes an
// empty part, which is how ",5" gets through to become "0,5".
bool allDigits(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString withoutLeadingZeros(const QString &digits)
{
    // The loop stops before the last digit, so "007" gives "7" and "000" gives "0".
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits[first] == u'0')
        ++first;
    return digits.isEmpty() ? QStringLiteral("0") : digits.mid(first);
}

bool isZero(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

} // namespace

QString withoutDecimalPart(const QString &text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

std::optional<QString> FormatNumberText(const QString &text, QChar separator, int decimals, int decimalsShown)
{
    if (text.isEmpty())
        return text;
    QString body = text;
    const bool negative = body.startsWith(u'-');
    if (negative)
        body.remove(0, 1);
    if (decimals == 0)
        body = withoutDecimalPart(body, separator);

    const qsizetype at = body.indexOf(separator);
    const QString integerPart = at < 0 ? body : body.left(at);
    // A second separator ends up in this part and fails the digit test, so "1,2,3" is rejected.
    QString decimalPart = at < 0 ? QString() : body.mid(at + 1);
    if (!allDigits(integerPart) || !allDigits(decimalPart))
        return std::nullopt;

    QString result = withoutLeadingZeros(integerPart);
    const int shown = std::max(decimals, decimalsShown);
    if (shown > 0) {
        // Decimals are cut, not rounded, and then padded: "1,239" with decimals 2 and
        // decimalsShown 3 becomes "1,230".
        decimalPart = decimalPart.left(decimals);
        decimalPart = decimalPart.leftJustified(shown, u'0');
        result += separator + decimalPart;
    }
    // The sign is decided on the finished text, so "-0,004" cut to two decimals gives "0,00"
    // without a minus.
    if (negative && !isZero(result))
        result.prepend(u'-');
    return result;
}

QString GroupDigits(const QString &text, QChar separator, int decimalsShown, int numberCount, QChar space)
{
    QString body = text;
    const bool negative = body.startsWith(u'-');
    if (negative)
        body.remove(0, 1);
    const qsizetype at = body.indexOf(separator);
    const QString integerPart = at < 0 ? body : body.left(at);

    QString grouped;
    if (numberCount <= 0) {
        grouped = integerPart;
    } else {
        // Groups are taken from the right and put in front, leaving the short one first: "1234567"
        // by 3 gives 567, 234, then 1.
        for (qsizetype end = integerPart.size(); end > 0; end -= numberCount) {
            const qsizetype start = std::max<qsizetype>(0, end - numberCount);
            if (!grouped.isEmpty())
                grouped.prepend(space);
            grouped.prepend(integerPart.mid(start, end - start));
        }
    }
    // The extra character is the separator itself; mid() copes with fewer decimals than asked for.
    if (decimalsShown > 0 && at >= 0)
        grouped += body.mid(at, 1 + decimalsShown);
    return negative ? u'-' + grouped : grouped;
}

std::optional<double> readNumber(const QString &text, QChar separator)
{
    QString normalised = text.trimmed();
    if (separator != u'.') {
        if (normalised.contains(u'.'))
            return std::nullopt; // not the system's separator
        normalised.replace(separator, u'.');
    }
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString shortestNumber(double value, QChar separator)
{
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3.
    QString text = QString::number(value, 'g', 15);
    if (separator != u'.')
        text.replace(u'.', separator);
    return text;
}

} // namespace zuna
