/*
 * Turns the constants of the build's version record into QStrings for the information screen. Each
 * accessor fills one static object on its first call and returns a reference to it from then on,
 * so callers share it and may keep the reference.
 */
#include "info/versioninfo.h"

#include "info/versionrecord.h"

namespace vintora {

// The version line shows each number as a 16-bit integer.
static_assert(record::Major >= 0 && record::Major <= 32767 && record::Minor >= 0
                  && record::Minor <= 32767 && record::Revision >= 0 && record::Revision <= 32767,
              "each part of the version must fit in 16 bits");

const VersionInfo &programVersionInfo()
{
    // The values are matched by position, so their order must follow the fields of VersionInfo;
    // two swapped strings would still compile.
    static const VersionInfo info {
        QString::fromUtf8(record::ProductName),
        QString::fromUtf8(record::Comments),
        QString::fromUtf8(record::FileDescription),
        QString::fromUtf8(record::CompanyName),
        QString::fromUtf8(record::LegalCopyright),
        QString::fromUtf8(record::LegalTrademarks),
        QString::fromUtf8(record::FileVersion),
        QString::fromUtf8(record::ProductVersion),
        record::Major,
        record::Minor,
        record::Revision,
    };
    return info;
}

const ContactLines &makerContactLines()
{
    static const ContactLines lines {
        QString::fromUtf8(record::PostalAddress),
        QString::fromUtf8(record::Telephones),
        QString::fromUtf8(record::Mail),
        QString::fromUtf8(record::Web),
    };
    return lines;
}

} // namespace vintora
