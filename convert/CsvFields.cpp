#include "CsvFields.h"

#include <cstring>

void SplitLine(std::string_view line, FieldTable& fields)
{
    fields.hasNul = !line.empty() && std::memchr(line.data(), '\0', line.size()) != nullptr;

    const char* p = line.data();
    const char* const end = p + line.size();
    std::size_t slot = 0;
    std::uint32_t quoted = 0;
    // Outside quotes only '"' and ',' mean anything; inside, only the closing '"'.
    while (p != end) {
        const char c = *p++;
        if (c == '"') {
            const char* const fieldStart = p;
            p = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
            if (p == nullptr)
                p = end;
            if (slot < FieldTable::kFieldCount) {
                quoted |= 1u << slot;
                fields.text[slot] = {fieldStart, static_cast<std::size_t>(p - fieldStart)};
            }
            if (p == end)
                break;
            ++p; // the closing quote
        } else if (c == ',') {
            ++slot;
        }
    }
    fields.quotedMask = quoted;
    fields.separators = slot;
}
