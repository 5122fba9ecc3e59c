/*
 * Builds a destination name by applying a DOS wildcard mask to a source name, with the base and
 * the extension each handled on its own by maskedPart.
 */
#include "platform/wildcard_name.h"

#include <algorithm>

#include "platform/dirsearch.h"

namespace platform {

namespace {

std::string maskedPart(std::string_view mask, std::string_view source) {
    std::string result;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // '*' copies the source from the same position to its end. For example, "A*" on "XYZ"
        // gives "AYZ".
        if (mask[i] == '*') return result + std::string(source.substr(std::min(i, source.size())));
        if (mask[i] != '?') result += mask[i];
        else if (i < source.size()) result += source[i];
    }
    return result;
}

}  // namespace

std::string applyWildcardMask(std::string_view mask, std::string_view name) {
    if (!hasWildcards(mask)) return std::string(mask);
    const std::size_t maskDot = mask.rfind('.');
    const std::size_t nameDot = name.rfind('.');
    const std::string_view nameBase = name.substr(0, nameDot);
    const std::string_view nameExtension = nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
    // A mask without a dot is applied to the whole name, extension included.
    if (maskDot == std::string_view::npos) return maskedPart(mask, name);
    const std::string extension = maskedPart(mask.substr(maskDot + 1), nameExtension);
    const std::string base = maskedPart(mask.substr(0, maskDot), nameBase);
    // An empty extension drops the dot. For example, "*.*" on "README" gives "README".
    return extension.empty() ? base : base + "." + extension;
}

}  // namespace platform
