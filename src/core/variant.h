// A value that is empty, a whole number, a double or a text, kept with the kind it was
// given and converted only where it is used. Location offsets and the local offset are
// held this way so that "330" read from a file and 330 typed in a dialog both work,
// and a text that is no number is noticed where it is used rather than where it is read.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace vintora {

class Variant {
public:
    enum class Kind { Empty, Integer, Double, Text };

    Variant() = default;
    Variant(std::int32_t v) : value_(v) {}
    Variant(double v) : value_(v) {}
    Variant(const QString &v) : value_(v) {}
    Variant(const char *v) : value_(QString::fromUtf8(v)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isEmpty() const { return kind() == Kind::Empty; }

    // The value as a number: empty counts as 0, a text counts when it spells a number
    // (blanks around it allowed); nullopt for a text that does not.
    std::optional<double> toNumber() const;

    // The value's own text: digits for a whole number, the shortest decimal form that
    // reads back as the same double, a text unchanged, "" for empty.
    QString toText() const;

    bool operator==(const Variant &o) const { return value_ == o.value_; }

private:
    std::variant<std::monostate, std::int32_t, double, QString> value_;
};

// Reads a whole text as a decimal number ("330", " -2.5e1 "); nullopt when it is not one.
std::optional<double> parseNumber(const QString &text);

// A field as it was read from text: empty, a whole number when it is one and fits 32
// bits, another number as a double, anything else as its text.
Variant variantFromField(const QString &field);
// The kind a field that reads as the number n is kept as: whole 32-bit values as integers.
Variant variantFromNumber(double n);

} // namespace vintora
