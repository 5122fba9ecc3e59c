#include "platform/short_name.h"

#include <cstring>

#include "platform/letter_case.h"

namespace platform {

namespace {

constexpr int severalOwners = -2;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Characters a DOS name may not hold (beside the dot that parts it).
bool isForbidden(char c) {
    return static_cast<unsigned char>(c) < 32 || std::strchr(" \"*+,./:;<=>?[\\]|", c) != nullptr;
}

// A part of a long name as DOS shows it: upper case, blanks and dots taken out, other forbidden characters as '_'.
std::string cleaned(std::string_view part) {
    std::string text;
    for (char c : upperCased(part)) {
        if (isBlank(c) || c == '.') continue;
        text += isForbidden(c) ? '_' : c;
    }
    return text;
}

struct NameParts {
    std::string base, extension;
};

// Base and extension of a long name: the extension follows the last dot that is not leading.
NameParts partsOf(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size() && name[start] == '.') ++start;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < start) return {cleaned(name), {}};
    return {cleaned(name.substr(0, dot)), cleaned(name.substr(dot + 1))};
}

std::string joinedShortName(std::string base, const std::string& extension) {
    return extension.empty() ? base : base + "." + extension.substr(0, 3);
}

}  // namespace

bool isShortNameForm(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    for (std::string_view part : {base, extension})
        for (char c : part)
            if (isForbidden(c)) return false;
    return true;
}

bool needsShortName(std::string_view name) { return !isShortNameForm(name); }

std::string truncatedShortName(std::string_view name) {
    const NameParts parts = partsOf(name);
    return joinedShortName(parts.base.substr(0, 8), parts.extension);
}

std::string firstAliasShortName(std::string_view name) {
    const NameParts parts = partsOf(name);
    return joinedShortName(parts.base.substr(0, 6) + "~1", parts.extension);
}

bool isShortNameOf(std::string_view shortName, std::string_view longName) {
    return needsShortName(longName) &&
           (equalsIgnoringCase(shortName, truncatedShortName(longName)) ||
            equalsIgnoringCase(shortName, firstAliasShortName(longName)));
}

DirectoryShortNames::DirectoryShortNames(const std::vector<std::string>& directoryNames) {
    // A name that fits 8.3 holds its own name: a long name's short form that
    // equals it is nobody's.
    for (std::size_t i = 0; i < directoryNames.size(); ++i) {
        const std::string& name = directoryNames[i];
        const bool isLong = needsShortName(name);
        for (const std::string& form :
             {isLong ? truncatedShortName(name) : upperCased(name), isLong ? firstAliasShortName(name) : std::string()}) {
            if (form.empty()) continue;
            const auto [owner, isNew] = owners_.emplace(form, static_cast<int>(i));
            if (!isNew && owner->second != static_cast<int>(i)) owner->second = severalOwners;
        }
    }
}

int DirectoryShortNames::longNameIndexFor(std::string_view shortName) const {
    const auto owner = owners_.find(upperCased(shortName));
    return owner == owners_.end() || owner->second == severalOwners ? -1 : owner->second;
}

std::string DirectoryShortNames::usableShortName(std::string_view name) const {
    if (!needsShortName(name)) return {};
    for (const std::string& form : {firstAliasShortName(name), truncatedShortName(name)}) {
        const auto owner = owners_.find(form);
        if (owner != owners_.end() && owner->second != severalOwners) return form;
    }
    return {};
}

}  // namespace platform
