#include "NameAndMemo.h"

namespace {

bool StartsCharacter(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The length in bytes of the longest start of `text` that holds at most `characters` whole
// characters and at most `bytes` bytes.
std::size_t PrefixLength(std::string_view text, std::size_t characters, std::size_t bytes)
{
    std::size_t counted = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i > 0 && StartsCharacter(text[i])) {
            // A character ends here: it counts if the text up to this point fits.
            if (++counted > characters || i > bytes)
                return end;
            end = i;
        }
    }
    return ++counted > characters || text.size() > bytes ? end : text.size();
}

} // namespace

DescriptionFields SplitDescription(std::string_view description)
{
    // A character takes at least one byte, so a description of no more bytes than NAME's characters
    // fits NAME, as almost every one does.
    if (description.size() <= kNameCharacters)
        return {description, {}, false};
    const std::size_t nameLength = PrefixLength(description, kNameCharacters, description.size());
    if (nameLength == description.size())
        return {description, {}, false};
    const std::size_t memoLength = PrefixLength(description, kMemoCharacters, kMemoBytes);
    return {description.substr(0, nameLength), description.substr(0, memoLength), memoLength != description.size()};
}
