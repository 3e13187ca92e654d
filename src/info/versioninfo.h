// The program's version information as the information screen reads it, by the
// names of its fields, and the maker's contact lines; the build writes the values.
#pragma once

#include <QString>

#include <array>

namespace vintora {

struct VersionInfo {
    QString ProductName, Comments, FileDescription, CompanyName, LegalCopyright, LegalTrademarks,
        FileVersion, ProductVersion;
    int major = 0, minor = 0, revision = 0;
};

// The maker's postal address; telephone, fax and mobile numbers; e-mail addresses; web
// address, in the order the information screen prints them.
using ContactLines = std::array<QString, 4>;

const VersionInfo &programVersionInfo();
const ContactLines &makerContactLines();

} // namespace vintora
