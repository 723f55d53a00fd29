#include "BankLayout.h"

#include <cstring>

#include "Cp932.h"
#include "platform/Catalogue.h"

std::string BankLayout::Header() const
{
    std::string header;
    for (const BankColumn& column : Columns()) {
        if (!header.empty())
            header += ',';
        header += '"';
        header += column.title;
        header += '"';
    }
    return header;
}

std::uint32_t BankLayout::NumberMask() const
{
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < Columns().size(); ++i)
        mask |= Columns()[i].number ? 1u << i : 0u;
    return mask;
}

std::string ColumnName(const BankColumn& column)
{
    static const char* const kEnglishNames =
        // TRANSLATORS: not shown. Translate it (into anything but itself) for the reasons to name a
        // bank's columns by the titles of its file, which are in the bank's own language (Japanese);
        // leave it untranslated for them to keep the columns' English names.
        TranslateLater("name the columns in English");
    if (std::strcmp(Translate(kEnglishNames), kEnglishNames) == 0)
        return column.name;
    return ToUtf8(column.title);
}
