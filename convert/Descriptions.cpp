#include "Descriptions.h"

#include <cstring>

#include "Cp932.h"
#include "TransactionList.h"

struct Descriptions::Entry {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    std::uint32_t size = kNone; // of `bytes`; kNone while the entry is free
    char bytes[kLongest];
    std::uint32_t nameLength = 0;
    std::size_t nameOffset = 0;
    const TypeRule* rules = nullptr; // the table `type` was worked out by; none yet
    TransactionType type = TransactionType::DEP;
};

namespace {

// A hash of a description of at most kLongest bytes, eight at a time
// (the last eight overlapping those before them), or one by one for fewer than eight.
std::size_t EntryOf(std::string_view text)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15;
    std::uint64_t hash = text.size() * kMultiplier;
    const auto mix = [&](std::uint64_t word) { hash = (hash ^ word) * kMultiplier; };
    if (text.size() >= 8) {
        std::uint64_t word;
        for (std::size_t at = 0; at + 8 < text.size(); at += 8) {
            std::memcpy(&word, text.data() + at, 8);
            mix(word);
        }
        std::memcpy(&word, text.data() + text.size() - 8, 8);
        mix(word);
    } else {
        for (const char c : text)
            mix(static_cast<unsigned char>(c));
    }
    return static_cast<std::size_t>(hash >> 32); // the better-mixed half
}

} // namespace

Descriptions::Descriptions(NameBlock& names) : m_names(names), m_entries(new Entry[kEntries]) {}

Descriptions::~Descriptions() = default;

void Descriptions::describe(Transaction& record, std::string_view description, const TypeRule* rules)
{
    Entry* entry = nullptr;
    if (description.size() <= kLongest) {
        entry = &m_entries[EntryOf(description) % kEntries];
        if (entry->size == description.size() && std::memcmp(entry->bytes, description.data(), entry->size) == 0) {
            record.name = {m_names.data() + entry->nameOffset, entry->nameLength};
            if (entry->rules != rules) {
                ApplyTypeRules(record, description, rules);
                entry->rules = rules;
                entry->type = record.type;
            }
            record.type = entry->type;
            return;
        }
    }
    const std::size_t offset =
        m_names.commitName(WriteUtf8(description, m_names.nameRoom(Utf8Capacity(description.size()))).end);
    record.name = {m_names.data() + offset, m_names.size() - offset};
    ApplyTypeRules(record, description, rules);
    if (entry != nullptr) {
        entry->size = static_cast<std::uint32_t>(description.size());
        std::memcpy(entry->bytes, description.data(), description.size());
        entry->nameOffset = offset;
        entry->nameLength = static_cast<std::uint32_t>(record.name.size());
        entry->rules = rules;
        entry->type = record.type;
    }
}
