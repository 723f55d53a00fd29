#pragma once

#include <cstddef>
#include <string_view>

// How a record's description goes into the statement's NAME and MEMO.
//
// OFX 1.0.2 allows NAME 32 characters and MEMO 255, and libofx, the OFX reader of most finance
// applications, keeps NAME in 96 bytes and MEMO in 390: a longer NAME comes back cut inside a
// character. So a description of more than 32 characters gives NAME its first 32 characters and MEMO
// the whole description; one of 32 or fewer is NAME alone, with no MEMO, since some applications add
// MEMO to what they show. Characters are counted in the description itself, before "&", "<" and ">"
// become entities, so that an entity is never split and counts as one character. A character is a
// byte that does not continue a UTF-8 sequence, with the bytes that continue it.
struct DescriptionFields {
    std::string_view name; // the first 32 characters, or the whole description
    std::string_view memo; // empty when NAME holds the whole description
    bool memoCut = false;  // the description passed 255 characters or 390 bytes: MEMO lost its end
};

inline constexpr std::size_t kNameCharacters = 32;
inline constexpr std::size_t kMemoCharacters = 255;
inline constexpr std::size_t kMemoBytes = 390;

// The fields of `description`; both views point into it.
DescriptionFields SplitDescription(std::string_view description);
