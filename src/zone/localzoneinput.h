// The rules of the local zone dialog that need no widget: which typed characters its
// two fields take, how "Accept" reads a field as a number, and the check that keeps
// the accepted values within what cell 0 and LocalToUtc can hold. DSTDetails calls them.
#pragma once

#include <QString>

#include <cstdint>
#include <variant>

namespace vintora {

// The character code a key press types, as the fields' filter sees it: the control
// code for Ctrl with a letter (Ctrl+C is 3, Ctrl+V is 22), the character typed
// otherwise, and 0 for a key that types none (arrows, Home, End, Delete, Tab).
int typedCharacter(int key, Qt::KeyboardModifiers modifiers, const QString &text);

// True for what the fields take: Backspace, # $ % & ' (, the minus sign and digits.
bool fieldAcceptsCharacter(int code);

// The decimal number at the start of a text, blanks ignored: an optional sign, digits,
// an optional point with digits, an optional exponent. 0 when the text starts with no
// number; plus or minus infinity for one beyond a double.
double readFieldNumber(const QString &text);

// The dialog's fields by the index of the text box that holds them.
enum LocalZoneField { UtcOffsetField = 0, DstChangeField = 1 };

struct ManualZone {
    double utcOffset = 0;
    std::int32_t dstBias = 0;
    bool dstOn = false;
};

struct FieldRefusal {
    LocalZoneField field;
    QString message; // names the field and the range it allows
};

// The values "Accept" writes into cell 0, or why they cannot be held: a DST change
// whose rounded value is beyond 32 bits, or an offset that puts LocalToUtc beyond them.
std::variant<ManualZone, FieldRefusal> readManualZone(const QString &utcOffsetText,
                                                      const QString &dstChangeText, bool dstOn);

} // namespace vintora
