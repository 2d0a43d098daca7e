/*
 * Builds printf-style text in a std::string, laying out floating point itself and handing integers
 * to the C library. FormatToStd walks the format, gathers a conversion's flags, width, precision
 * and length into a Spec, fetches the argument with the matching type and appends the result. A
 * finite double becomes a string of 17 decimal digits, which RoundDigits cuts and EForm or FForm
 * lays out before Pad applies the width. FormatDouble and FormatInteger call snprintf, so they
 * rely on the C locale that FormatToStd installs before its loop and takes off after it.
 */
#include "platform/Format.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// The locale is made on the first call and kept for the life of the process. C++ runs the static's
// initialisation once even when threads race for it.
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// One parsed conversion. A width or precision of -1 means none was given, which differs from 0:
// "%.0f" has precision 0, while "%f" keeps -1 and gets the default of 6.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
    enum Len { None, Short, Char, Long, LongLong, LongDouble, SizeT } len = None;
    char conv = 0;
};

// Pads text to the field width: '-' pads right; '0' pads with zeros after the sign
// (and after "0x"); otherwise spaces on the left.
void Pad(std::string& text, const Spec& spec, bool numeric)
{
    if (spec.width < 0 || int(text.size()) >= spec.width)
        return;
    size_t fill = size_t(spec.width) - text.size();
    // '-' is tested first, so it wins over '0': zeros on the right would change a number's value.
    if (spec.left) {
        text.append(fill, ' ');
    } else if (spec.zero && numeric) {
        // The zeros go in behind the sign: "-1.5" in a width of 8 has fill 4 and at 1, giving
        // "-00001.5".
        size_t at = 0;
        if (at < text.size() && (text[at] == '-' || text[at] == '+' || text[at] == ' '))
            ++at;
        if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
            at += 2;
        text.insert(at, fill, '0');
    } else {
        text.insert(0, fill, ' ');
    }
}

// The original run time prints non-finite values with a "1.#" mantissa.
std::string NonFinite(double v, const Spec& spec)
{
    std::string body;
    if (std::isinf(v))
        body = "INF";
    else if (std::signbit(v))
        body = "IND";  // the indefinite NaN that invalid operations produce
    else
        body = "QNAN";
    std::string text = std::signbit(v) ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
    text += "1.#" + body;
    const char c = spec.conv;
    if (c == 'f' || c == 'e' || c == 'E') {
        int precision = spec.precision < 0 ? 6 : spec.precision;
        // The letters and the '#' count as digits after the point: with precision 6, "INF" has 4
        // and gets two zeros ("1.#INF00"), "QNAN" has 5 and gets one. A shorter precision cuts
        // nothing.
        int have = int(body.size()) + 1;  // characters after the point
        if (precision > have)
            text.append(size_t(precision - have), '0');
        if (c != 'f')
            text += (c == 'e') ? "e+000" : "E+000";
    }
    return text;
}

// Rounds a string of significant digits (value = d0.d1d2... x 10^exp) to n digits, half up,
// padding with zeros beyond the digits there are. n <= 0 keeps nothing but may carry into a
// new leading "1".
void RoundDigits(const std::string& digits, int exp, int n, std::string* out, int* outExp)
{
    *outExp = exp;
    // No digit is dropped here, so there is nothing to round and the exponent stays.
    if (n >= int(digits.size())) {
        *out = digits + std::string(size_t(n) - digits.size(), '0');
        return;
    }
    if (n < 0) {
        *out = "";
        return;
    }
    std::string d = digits.substr(0, size_t(n));
    // The first dropped digit alone decides. A 9 that is raised becomes 0 and passes the carry
    // left: "9996" to 3 digits goes from "999" to "000", then to "100" with the exponent one
    // higher.
    if (digits[size_t(n)] >= '5') {
        int i = n - 1;
        while (i >= 0 && d[size_t(i)] == '9')
            d[size_t(i--)] = '0';
        if (i >= 0) {
            ++d[size_t(i)];
        } else {
            d.insert(d.begin(), '1');  // carry out of the first digit
            ++*outExp;
            // The inserted "1" made the string one digit too long; dropping the last zero restores
            // n digits.
            if (n > 0)
                d.pop_back();
        }
    }
    *out = d;
}

std::string ExponentText(int e, bool upper)
{
    char buf[16];
    // Three digits are a minimum, so 7 gives "e+007" and 308 gives "e+308". The sign is written
    // apart, which is why the number is made positive.
    std::snprintf(buf, sizeof buf, "%c%c%03d", upper ? 'E' : 'e', e < 0 ? '-' : '+', e < 0 ? -e : e);
    return buf;
}

// Mantissa and exponent in the e form with p digits after the point.
std::string EForm(const std::string& digits, int exp, int p, bool alt, bool upper)
{
    std::string d;
    int e;
    // One digit stands before the point, hence p + 1 significant digits, and d is never empty for
    // p of 0 or more. 12500 with p = 2 keeps "125" and gives "1.25e+004".
    RoundDigits(digits, exp, p + 1, &d, &e);
    std::string text(1, d[0]);
    if (p > 0 || alt)
        text += '.';
    text += d.substr(1);
    return text + ExponentText(e, upper);
}

// Fixed form with p digits after the point.
std::string FForm(const std::string& digits, int exp, int p, bool alt)
{
    std::string d;
    int e;
    // The number of significant digits that reach the last decimal place. For 0.125 with p = 2,
    // exp is -1 and n is 2: "12" followed by a 5 rounds to "13", so the text is "0.13".
    int n = exp + 1 + p;
    // The first digit lies just beyond the last place kept. 0.006 with p = 2 has exp -3 and n 0;
    // the 6 rounds up to "1" with e = -2, which gives "0.01".
    if (n == 0 && digits[0] >= '5') {
        d = "1";  // rounds up to one unit of the last place
        e = exp + 1;
    } else if (n <= 0) {
        d = "";
        // Nothing is left of the value; this exponent makes the fraction below exactly p zeros.
        e = -p - 1;
    } else {
        RoundDigits(digits, exp, n, &d, &e);
        // RoundDigits keeps the count of digits, but a higher exponent needs one more to reach the
        // same decimal place: 9.99 with p = 1 becomes "10" with e = 1, then "100", then "10.0".
        if (e != exp)
            d += '0';  // the carry added a digit in front
    }
    std::string whole, fraction;
    if (e >= 0) {
        if (int(d.size()) <= e)
            d += std::string(size_t(e + 1) - d.size(), '0');
        whole = d.substr(0, size_t(e) + 1);
        fraction = d.substr(size_t(e) + 1);
    } else {
        whole = "0";
        fraction = std::string(size_t(-e - 1), '0') + d;
    }
    if (int(fraction.size()) < p)
        fraction += std::string(size_t(p) - fraction.size(), '0');
    fraction.resize(size_t(p));
    std::string text = whole;
    if (p > 0 || alt)
        text += '.';
    return text + fraction;
}

// The original run time converts a double to 17 significant digits first and then rounds
// that digit string half up to the precision asked for (so "%.2f" of 0.125 is "0.13"),
// padding with zeros past the 17th digit.
std::string FormatDouble(double v, Spec spec)
{
    const bool upper = spec.conv == 'E' || spec.conv == 'G';
    if (!std::isfinite(v)) {
        std::string text = NonFinite(v, spec);
        if (upper)
            for (char& ch : text)
                if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
        // Not numeric for Pad, so the '0' flag fills with spaces here.
        Pad(text, spec, false);
        return text;
    }
    const char conv = char(spec.conv | 0x20);  // e, f or g
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    // The digits are taken from the magnitude and the sign is put on at the end from signbit, so
    // negative zero keeps its minus.
    const double a = std::fabs(v);

    std::string digits(17, '0');
    int exp = 0;
    if (a != 0.0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.16e", a);  // exact to the 17th digit
        // buf[1] is the decimal point, a single byte in the C locale, and is skipped to leave 17
        // bare digits.
        digits = std::string(1, buf[0]) + std::string(buf + 2, 16);
        exp = std::atoi(std::strchr(buf, 'e') + 1);
    }

    std::string body;
    if (conv == 'e') {
        body = EForm(digits, exp, precision, spec.alt, upper);
    } else if (conv == 'f') {
        body = FForm(digits, exp, precision, spec.alt);
    } else {
        const int p = precision == 0 ? 1 : precision;
        std::string d;
        int x;
        // This rounding serves to find the exponent x that chooses the form. 999999.5 with p = 6
        // carries to x = 6, so it takes the e form and ends as "1e+006". EForm and FForm get the
        // unrounded digits again, so no value is rounded twice.
        RoundDigits(digits, exp, p, &d, &x);
        if (a == 0.0)
            x = 0;
        if (x < -4 || x >= p)
            body = EForm(digits, exp, p - 1, spec.alt, upper);
        else
            body = FForm(digits, exp, p - 1 - x, spec.alt);
        if (!spec.alt) {
            size_t e = body.find_first_of("eE");
            std::string mantissa = body.substr(0, e);
            std::string tail = e == std::string::npos ? "" : body.substr(e);
            // Zeros are stripped just behind a point, since those of "100" carry value. The
            // exponent was split off first so that its own zeros stay.
            if (mantissa.find('.') != std::string::npos) {
                while (!mantissa.empty() && mantissa.back() == '0')
                    mantissa.pop_back();
                if (!mantissa.empty() && mantissa.back() == '.')
                    mantissa.pop_back();
            }
            body = mantissa + tail;
        }
    }
    std::string text = std::signbit(v) ? "-" : (spec.plus ? "+" : (spec.space ? " " : ""));
    text += body;
    Pad(text, spec, true);
    return text;
}

// Rebuilds the conversion for snprintf with the length "ll", as the caller has already widened the
// value. Either sval or uval is read, as isSigned tells.
std::string FormatInteger(const Spec& spec, long long sval, unsigned long long uval, bool isSigned)
{
    char fmt[32];
    char* p = fmt;
    *p++ = '%';
    if (spec.left) *p++ = '-';
    if (spec.plus) *p++ = '+';
    if (spec.space) *p++ = ' ';
    if (spec.alt) *p++ = '#';
    if (spec.zero) *p++ = '0';
    // The caps on width and precision bound the result to what buf holds, so a larger width gives
    // a field of 4096.
    if (spec.width >= 0) p += std::snprintf(p, 12, "%d", spec.width > 4096 ? 4096 : spec.width);
    if (spec.precision >= 0) p += std::snprintf(p, 12, ".%d", spec.precision > 4096 ? 4096 : spec.precision);
    *p++ = 'l';
    *p++ = 'l';
    *p++ = spec.conv == 'i' ? 'd' : spec.conv;
    *p = 0;
    char buf[8300];
    if (isSigned)
        std::snprintf(buf, sizeof buf, fmt, sval);
    else
        std::snprintf(buf, sizeof buf, fmt, uval);
    return buf;
}

}  // namespace

std::string FormatToStd(const char* format, va_list argsIn)
{
    std::string out;
    if (!format)
        return out;
    va_list args;
    // The arguments are read from a copy, which leaves the caller's va_list where it was.
    va_copy(args, argsIn);
    // uselocale changes the calling thread alone; other threads keep their locale.
    locale_t previous = uselocale(CLocale());

    for (const char* f = format; *f;) {
        if (*f != '%') {
            const char* next = std::strchr(f, '%');
            size_t n = next ? size_t(next - f) : std::strlen(f);
            out.append(f, n);
            f += n;
            continue;
        }
        // start keeps the '%' so that an unknown conversion can be copied whole.
        const char* start = f++;
        if (*f == '%') {
            out += '%';
            ++f;
            continue;
        }
        Spec spec;
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" means the
        // zero flag and width 8.
        for (;; ++f) {
            if (*f == '-') spec.left = true;
            else if (*f == '+') spec.plus = true;
            else if (*f == ' ') spec.space = true;
            else if (*f == '#') spec.alt = true;
            else if (*f == '0') spec.zero = true;
            else break;
        }
        if (*f == '*') {
            spec.width = va_arg(args, int);
            // A negative width from an argument means '-' and its magnitude: -8 pads on the right
            // to 8.
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++f;
        } else if (*f >= '0' && *f <= '9') {
            spec.width = 0;
            while (*f >= '0' && *f <= '9')
                spec.width = spec.width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            // A point without digits means precision 0.
            spec.precision = 0;
            if (*f == '*') {
                spec.precision = va_arg(args, int);
                // A negative precision from an argument counts as none given.
                if (spec.precision < 0)
                    spec.precision = -1;
                ++f;
            } else {
                while (*f >= '0' && *f <= '9')
                    spec.precision = spec.precision * 10 + (*f++ - '0');
            }
        }
        // The longer spellings are tested before their prefixes: "hh" before 'h', "ll" before 'l',
        // and "I64" and "I32" before a bare 'I', which would otherwise leave the digits to be read
        // as the conversion.
        if (f[0] == 'h' && f[1] == 'h') { spec.len = Spec::Char; f += 2; }
        else if (*f == 'h') { spec.len = Spec::Short; ++f; }
        else if (f[0] == 'l' && f[1] == 'l') { spec.len = Spec::LongLong; f += 2; }
        else if (*f == 'l') { spec.len = Spec::Long; ++f; }
        else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') { spec.len = Spec::LongLong; f += 3; }
        else if (f[0] == 'I' && f[1] == '3' && f[2] == '2') { spec.len = Spec::None; f += 3; }
        else if (*f == 'L') { spec.len = Spec::LongDouble; ++f; }
        else if (*f == 'z' || *f == 'I') { spec.len = Spec::SizeT; ++f; }
        spec.conv = *f;
        // The format ended inside a conversion: the unfinished part is dropped and the text so far
        // is returned.
        if (!spec.conv)
            break;
        ++f;

        switch (spec.conv) {
        case 'd':
        case 'i': {
            long long v;
            if (spec.len == Spec::LongLong) v = va_arg(args, long long);
            else if (spec.len == Spec::Long || spec.len == Spec::SizeT) v = va_arg(args, long);
            else v = va_arg(args, int);
            // A short or char argument arrives promoted to int, so it is read as int and narrowed
            // afterwards: 70000 under "%hd" prints 4464.
            if (spec.len == Spec::Short) v = short(v);
            else if (spec.len == Spec::Char) v = (signed char)v;
            out += FormatInteger(spec, v, 0, true);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long v;
            if (spec.len == Spec::LongLong) v = va_arg(args, unsigned long long);
            else if (spec.len == Spec::Long || spec.len == Spec::SizeT) v = va_arg(args, unsigned long);
            else v = va_arg(args, unsigned);
            if (spec.len == Spec::Short) v = (unsigned short)v;
            else if (spec.len == Spec::Char) v = (unsigned char)v;
            out += FormatInteger(spec, 0, v, false);
            break;
        }
        case 'c': {
            // Built with a count, so a zero character still adds one byte.
            std::string text(1, char(va_arg(args, int)));
            Pad(text, spec, false);
            out += text;
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            std::string text = s ? s : "(null)";
            if (spec.precision >= 0 && size_t(spec.precision) < text.size())
                text.resize(size_t(spec.precision));
            Pad(text, spec, false);
            out += text;
            break;
        }
        case 'p': {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08X", unsigned(uintptr_t(va_arg(args, void*))));
            std::string text = buf;
            Pad(text, spec, false);
            out += text;
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G': {
            double v = spec.len == Spec::LongDouble ? double(va_arg(args, long double)) : va_arg(args, double);
            // NonFinite compares with the lower-case 'f', so 'F' is folded to get the same zeros
            // after "1.#INF".
            if (spec.conv == 'F')
                spec.conv = 'f';
            out += FormatDouble(v, spec);
            break;
        }
        // The pointer is still taken, to keep the arguments after it in step.
        case 'n':
            (void)va_arg(args, int*);  // never written: a format from data must not store anywhere
            break;
        default:
            // An unknown conversion is copied as it stands.
            out.append(start, size_t(f - start));
            break;
        }
    }

    uselocale(previous);
    va_end(args);
    return out;
}
