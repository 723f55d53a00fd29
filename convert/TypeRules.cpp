/*
 * Types a record by linear keyword scan.
 */
#include "TypeRules.h"

void ApplyTypeRules(Transaction& record, std::string_view description, const TypeRule* table)
{
    for (; table->keyword.data() != nullptr; ++table) {
        if (description.find(table->keyword) != std::string_view::npos)
            break;
    }
    // `table` is now the matching rule or the terminator.
    record.type = table->type;
}
